// A connection to one Firebird database through a client library chosen at
// run time, its transactions, and the text conventions of its character set.
//
// The connection owns the attachment and knows every transaction and query
// working on it, so that a disconnect (asked for, or forced by a lost
// connection) leaves none of them holding a dead handle. Every failed client
// call becomes an EFbError that passes OnError first. This module does not
// read rows (FbQuery.h) and does not parse scripts.
//
// Threads: a connection, its transactions and queries belong to the thread
// that created them; nothing here locks.
#pragma once

#include "db/FbCharsets.h"
#include "db/FbError.h"

#include <ibase.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace recodex {

class AnsiCodec;
class FbClientLibrary;
struct FbClientApi;
class TFbConnection;
class TFbQuery;

struct TOdsVersion {
    int Major = 0;
    int Minor = 0;
};

// How a transaction sees the work of others. Read committed (with record
// versions) is what statements start; a snapshot sees the database as it was
// when the transaction started, plus its own work.
enum class TFbIsolation { ReadCommitted, Snapshot };

// One transaction of a connection. The default transaction of a connection is
// started by the first statement that needs it ("implicitly") and committed
// after that statement when auto-commit applies; one started with
// StartTransaction stays open until Commit or Rollback.
class TFbTransaction {
public:
    explicit TFbTransaction(TFbConnection* connection = nullptr);
    ~TFbTransaction(); // rolls back what is still open, silently
    TFbTransaction(const TFbTransaction&) = delete;
    TFbTransaction& operator=(const TFbTransaction&) = delete;

    TFbConnection* DefaultConnection() const noexcept { return connection_; }
    void SetDefaultConnection(TFbConnection* connection); // rolls back an open one first

    bool Active() const noexcept { return handle_ != 0; }
    // Started by a statement rather than by StartTransaction (auto-commit applies).
    bool StartedImplicitly() const noexcept { return implicit_; }

    // Connects the connection if needed. A transaction already running (one a
    // statement started) keeps its isolation.
    void StartTransaction(TFbIsolation isolation = TFbIsolation::ReadCommitted);
    void Commit(); // "Can't perform operation on inactive transaction" when not active
    void CommitRetaining();
    void Rollback();
    void RollbackRetaining();
    // A savepoint's name, quoted for the statement when it is not a plain
    // identifier; a name written in double quotes ("Sp 1", as a script holds
    // it) is taken as the quoted identifier it is, case and all.
    void Savepoint(const QString& name);
    void ReleaseSavepoint(const QString& name);
    void RollbackToSavepoint(const QString& name);

    // For queries: start the transaction for a statement if it is not active.
    void EnsureActive();
    // For queries: the commit a statement ends with when auto-commit applies.
    // Retaining when other queries still read through this transaction, so
    // their cursors survive.
    void AutoCommitAfter(const TFbQuery* finished);
    isc_tr_handle* Handle() noexcept { return &handle_; }

private:
    friend class TFbConnection;
    friend class TFbQuery;
    void Start(bool implicit, TFbIsolation isolation = TFbIsolation::ReadCommitted);
    void End(bool commit); // commit or roll back, closing the queries first
    void Forget();         // the attachment is gone: drop the handle
    void CloseQueries();
    void ExecuteImmediate(const QString& sql);
    TFbConnection& Connection();

    TFbConnection* connection_ = nullptr;
    isc_tr_handle handle_ = 0;
    bool implicit_ = false;
    std::vector<TFbQuery*> openQueries_; // queries with a cursor open in this transaction
};

class TFbConnection {
public:
    TFbConnection();
    ~TFbConnection(); // disconnects without running AfterDisconnect
    TFbConnection(const TFbConnection&) = delete;
    TFbConnection& operator=(const TFbConnection&) = delete;

    QString Username() const { return username_; }
    void SetUsername(const QString& value) { username_ = value; }
    QString Password() const { return password_; }
    void SetPassword(const QString& value) { password_ = value; }
    QString Database() const { return database_; }
    void SetDatabase(const QString& value); // trimmed; disconnects when it changes while connected
    // Server name; empty for a database opened by path (in-process or local).
    QString Server() const { return server_; }
    void SetServer(const QString& value);
    int Port() const noexcept { return port_; }
    void SetPort(int value) { port_ = value; } // used only with a server name

    // Provider options, names case-insensitive, with or without the prefix
    // "Firebird.": ClientLibrary, Charset, UseUnicode, EnableMemos, Role,
    // SQLDialect, Protocol, ForcedWrites, DeclaredCharsets, NoneCharset. A
    // never-set option reads "".
    // EnableMemos is kept for callers that read it back; text BLOBs arrive as
    // ftMemo (ftWideMemo) whatever it says.
    // DeclaredCharsets True (with UseUnicode false) reads every column in the
    // character set it declares, whatever Charset says: the attachment's
    // character set is NONE, so the engine sends each column's bytes as they
    // are stored, and each field turns them into text through its own
    // character set's code page; NONE text through the code page NoneText()
    // resolves (NoneCharset names one, empty derives it). Statements and the
    // catalog's names travel as UTF-8, the catalog's own encoding. No
    // transliteration can fail and no text is read through a code page that
    // is not its own.
    QString Option(const QString& name) const;
    void SetOption(const QString& name, const QString& value);
    // Commit the default transaction after each statement that started it (default true).
    bool AutoCommit() const noexcept { return autoCommit_; }
    void SetAutoCommit(bool value) { autoCommit_ = value; }

    void Connect();
    void Disconnect(); // rolls back open transactions, then AfterDisconnect
    void Close() { Disconnect(); }
    bool Connected() const noexcept { return db_ != 0; }

    std::function<void(TFbConnection& sender)> AfterConnect;
    std::function<void(TFbConnection& sender)> AfterDisconnect;
    // Runs first for every database error with fail true; the error is then
    // raised again, or recodex::Abort when the handler cleared fail.
    std::function<void(TFbConnection& sender, const EFbError& e, bool& fail)> OnError;

    TFbTransaction& DefaultTransaction() noexcept { return *defaultTransaction_; }
    void StartTransaction(TFbIsolation isolation = TFbIsolation::ReadCommitted)
    {
        defaultTransaction_->StartTransaction(isolation);
    }
    void Commit() { defaultTransaction_->Commit(); }
    void CommitRetaining() { defaultTransaction_->CommitRetaining(); }
    void Rollback() { defaultTransaction_->Rollback(); }
    void RollbackRetaining() { defaultTransaction_->RollbackRetaining(); }
    bool InTransaction() const noexcept { return defaultTransaction_->Active(); }

    // Runs one statement in the default transaction under the auto-commit rule.
    void ExecuteDirect(const QString& sql);

    // User tables (allTables false: RDB$SYSTEM_FLAG = 0 only; onlyTables true:
    // no views), by name, trailing blanks removed, double-quoted when the name
    // is not an upper-case identifier.
    QStringList GetTableNames(bool allTables = false, bool onlyTables = true);
    QString ServerVersion(); // the server's version text, such as "LI-V3.0.11.33703 Firebird 3.0"
    QString ClientVersion(); // the client library's version text
    TOdsVersion OdsVersion();
    // The SQL dialect the database was created in (1 or 3), which may differ
    // from the dialect this connection sends its statements in (Dialect()).
    int DatabaseDialect();
    // Whether the database file is written synchronously (its header's
    // forced-writes flag).
    bool ForcedWrites();

    // Creates the database named by Server/Database with the clauses of a
    // CREATE DATABASE statement (USER, PASSWORD, PAGE_SIZE, DEFAULT CHARACTER
    // SET ...; one per line or on one line), then connects to it.
    void CreateDatabase(const QString& parameters = QString());
    // Drops the connected database; raises "Operation is not allowed when the
    // connection is closed" when not connected.
    void DropDatabase();

    // --- for the layer's own classes ---------------------------------------
    const FbClientApi& Api() const; // the library of the current attachment
    isc_db_handle* Handle() noexcept { return &db_; }
    int Dialect() const;
    bool UseUnicode() const;
    // Whether the current attachment reads each column in its declared
    // character set (the option DeclaredCharsets, as it was at connect).
    bool ReadsDeclaredCharsets() const noexcept { return declared_; }
    // Statement text in the connection's encoding (UTF-8 or the ANSI code page).
    QByteArray EncodeText(QStringView text) const;
    // Column text in the connection's encoding into out, reusing its buffer.
    void DecodeText(const char* data, qsizetype size, QString& out) const;
    // Text of a column of character set `charsetId` as the attachment
    // delivers it; with declared character sets through that set's code page
    // (raises recodex::Error for a set without one), otherwise as DecodeText.
    void DecodeColumnText(int charsetId, const char* data, qsizetype size, QString& out) const;
    // Text for a parameter of character set `charsetId`, the other way round.
    QByteArray EncodeColumnText(int charsetId, QStringView text) const;
    // How NONE text is read on this database: resolved at connect when
    // DeclaredCharsets is on, otherwise on the first call (which connects);
    // raises recodex::Error for a NoneCharset that names no usable set.
    const TNoneTextReading& NoneText();
    // Raises the error of a failed client call: OnError first, then the
    // error or a silent abort; a fatal error also disconnects.
    [[noreturn]] void RaiseStatus(const ISC_STATUS* status);
    void Check(const ISC_STATUS* status)
    {
        if (status[0] == 1 && status[1] != 0)
            RaiseStatus(status);
    }
    // A database error raised by the layer (not the client), through OnError.
    [[noreturn]] void RaiseError(const QString& message);
    void CheckConnected(); // connects when not connected

    void RegisterTransaction(TFbTransaction* transaction);
    void UnregisterTransaction(TFbTransaction* transaction);
    void RegisterQuery(TFbQuery* query);
    void UnregisterQuery(TFbQuery* query);

private:
    // Closes every cursor and transaction handle of the attachment (rolling
    // back what is open when asked), before it is detached or dropped.
    void ReleaseHandles(bool rollback);
    void DropAttachment(bool runEvents, bool rollback);
    QString AttachName() const;
    QByteArray BuildDpb() const;
    QByteArray DatabaseInfo(const char* items, int count);
    void PrepareTextCodec();
    void ResolveNoneTextNow();
    const AnsiCodec* CodecOf(int charsetId) const;

    QString username_, password_, database_, server_;
    int port_ = 0;
    QMap<QString, QString> options_; // by upper-case name without "FIREBIRD."
    bool autoCommit_ = true;

    const FbClientLibrary* library_ = nullptr; // of the current attachment
    isc_db_handle db_ = 0;
    std::unique_ptr<TFbTransaction> defaultTransaction_;
    std::vector<TFbTransaction*> transactions_;
    std::vector<TFbQuery*> queries_;
    bool unicode_ = false;
    bool declared_ = false;
    bool noneResolved_ = false;
    TNoneTextReading noneText_;
    mutable std::array<const AnsiCodec*, 256> codecs_{}; // by character set id, filled on first use
    bool singleByteAnsi_ = true;
    char16_t ansiTable_[256] = {};
};

// Sends a connection's statements in SQL `dialect` for as long as it lives
// (its SQLDialect option), then puts the option back as it was. The dialect
// applies to each statement as it is prepared, so it may change between the
// statements of one transaction.
class TFbDialectScope {
public:
    TFbDialectScope(TFbConnection& connection, int dialect);
    ~TFbDialectScope();
    TFbDialectScope(const TFbDialectScope&) = delete;
    TFbDialectScope& operator=(const TFbDialectScope&) = delete;

private:
    TFbConnection& connection_;
    QString saved_;
};

} // namespace recodex
