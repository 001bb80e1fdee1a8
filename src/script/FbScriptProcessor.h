// The Firebird script dialect: classifies each statement from its first
// significant tokens, keeps procedure, trigger and function bodies and
// EXECUTE BLOCK in one statement while ";" is the delimiter, announces
// SET TERM to the splitter, carries out the client-side commands (transaction
// control, savepoints, CONNECT, SET NAMES / SQL DIALECT / AUTODDL, CREATE and
// DROP DATABASE, BATCH START / EXECUTE) itself instead of sending them to the
// server, and under AutoDDL runs each data-definition statement in a
// transaction of its own that is committed right after it.
//
// A client-side command is parsed into a value (TFbClientCommand) before it
// runs, so parsing is testable without a database and execution is a visit.
// This module neither cuts statements (DataScriptProcessor.h) nor runs server
// statements (FbScript.h).
//
// Ownership: the processor owns its DDL transaction; it borrows the script,
// its command and its connection.
#pragma once

#include "script/DataScriptProcessor.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <variant>

namespace recodex {

class TFbConnection;
class TFbTransaction;
class TFbScript;

// Statement kinds of the dialect (values are part of the interface).
inline constexpr int StmtOther = 100;
inline constexpr int StmtDDL = 101;
inline constexpr int StmtSavepoint = 102;
inline constexpr int StmtReleaseSavepoint = 103;
inline constexpr int StmtRollbackToSavepoint = 104;
inline constexpr int StmtSetTransaction = 105;
inline constexpr int StmtCommit = 106;
inline constexpr int StmtCommitRetain = 107;
inline constexpr int StmtRollback = 108;
inline constexpr int StmtRollbackRetain = 109;
inline constexpr int StmtConnect = 110;
inline constexpr int StmtReconnect = 111;
inline constexpr int StmtSetOption = 112;
inline constexpr int StmtCreateDatabase = 113;
inline constexpr int StmtDropDatabase = 114;
inline constexpr int StmtBatchStart = 115;
inline constexpr int StmtBatchExecute = 116;

// The processor property that carries "Firebird.AutoDDL".
inline constexpr int PropAutoDDL = 101;

// Client-side commands, one small value each.
namespace fbcmd {
struct Savepoint { QString name; };
struct ReleaseSavepoint { QString name; };
struct RollbackToSavepoint { QString name; };
struct SetTransaction {};
struct Commit { bool retain = false; };
struct Rollback { bool retain = false; };
struct Connect {
    QString database, user, password, role;
};
struct Reconnect {};
struct SetAutoDDL { bool on = true; };
struct SetNames { QString charset; };
struct SetDialect { int dialect = 3; };
struct CreateDatabase {
    QString database;
    QString parameters; // the clauses after the name, one or more lines
};
struct DropDatabase {};
struct BatchStart {};
struct BatchExecute {};
// A statement the dialect could not read: its message is the error raised.
struct Invalid { QString message; };
} // namespace fbcmd

// std::monostate: no client-side command, the statement goes to the server.
using TFbClientCommand =
    std::variant<std::monostate, fbcmd::Savepoint, fbcmd::ReleaseSavepoint, fbcmd::RollbackToSavepoint,
                 fbcmd::SetTransaction, fbcmd::Commit, fbcmd::Rollback, fbcmd::Connect, fbcmd::Reconnect,
                 fbcmd::SetAutoDDL, fbcmd::SetNames, fbcmd::SetDialect, fbcmd::CreateDatabase,
                 fbcmd::DropDatabase, fbcmd::BatchStart, fbcmd::BatchExecute, fbcmd::Invalid>;

// Reads the client-side command of a statement of the given kind (BlockFlag
// and kinds that are not client-side give std::monostate).
TFbClientCommand parseFbClientCommand(const QString& sql, int kind);

// The statement with the value after each PASSWORD key replaced by '***', for
// messages and logs: a CONNECT or CREATE DATABASE line never shows its password.
QString maskFbPasswords(const QString& sql);

// A name with a server part: "\\server...", "user@host...", or a ":" outside
// square brackets followed by two or more characters the first of which is no
// backslash (so "C:\..." is a local path).
bool fbNameHasServer(const QString& name);

class TCustomFbScriptProcessor : public TDataScriptProcessor {
public:
    explicit TCustomFbScriptProcessor(TDataScript& owner);
    ~TCustomFbScriptProcessor() override;

    const TParserClass& LexerClass() override;
    void DispatchStatement(const QString& sql, int kind, TParams* params, bool& breakFlag, bool& omit) override;
    void BeginStatement() override;
    void ClassifyToken(int code, int& kind, bool& omit) override;
    bool DelimiterInsideBlock(int kind) override;
    void PrepareStatement(QString& sql, int kind, bool& omit) override;
    void FinishStatement(const QString& sql, int kind) override;
    void SetProp(int prop, const QVariant& value) override;
    QVariant GetProp(int prop) override;

    bool AutoDDL() const { return FAutoDDL; }
    bool InBatch() const { return FInBatch; }
    const QStringList& BatchStatements() const { return FBatchStatements; }
    TFbTransaction* DDLTransaction() const { return FDDLTransaction.get(); }

protected:
    virtual void StoreAutoDDL(bool value) = 0;
    virtual void SetConnectionDatabase(TFbConnection& connection, const QString& name) = 0;
    virtual void SetConnectionRole(TFbConnection& connection, const QString& role) = 0;
    virtual void SetConnectionCharset(TFbConnection& connection, const QString& charset) = 0;
    virtual void SetConnectionDialect(TFbConnection& connection, int dialect) = 0;
    virtual void CreateDatabaseWith(TFbConnection& connection, const QString& parameters) = 0;
    virtual void DropConnectedDatabase(TFbConnection& connection) = 0;

    TFbScript& Script() const { return FScript; }

private:
    struct Runner;
    bool IsAutoDDLStatement(int kind) const;

    TFbScript& FScript;
    TFbTransaction* FStoredTransaction = nullptr;
    bool FStored = false;
    bool FAutoDDL = true;
    std::unique_ptr<TFbTransaction> FDDLTransaction;
    std::array<int, 2> FCodes{};
    int FLexemNo = 1;
    bool FInBatch = false;
    QStringList FBatchStatements;
    int FBeginCount = 0;
    bool FInBody = false;
};

class TFbScriptProcessor : public TCustomFbScriptProcessor {
public:
    using TCustomFbScriptProcessor::TCustomFbScriptProcessor;

protected:
    void StoreAutoDDL(bool value) override;
    void SetConnectionDatabase(TFbConnection& connection, const QString& name) override;
    void SetConnectionRole(TFbConnection& connection, const QString& role) override;
    void SetConnectionCharset(TFbConnection& connection, const QString& charset) override;
    void SetConnectionDialect(TFbConnection& connection, int dialect) override;
    void CreateDatabaseWith(TFbConnection& connection, const QString& parameters) override;
    void DropConnectedDatabase(TFbConnection& connection) override;
};

} // namespace recodex
