// The script component on a Firebird connection: runs each statement the
// splitter hands on as one command (a TFbQuery) in the command's transaction,
// with the processor and options of the Firebird provider (TFbScriptProcessor,
// "Firebird.AutoDDL" in SpecificOptions). It does not parse statements. With
// ScanParams on, the command binds ":name" references found outside literals
// and comments (a recorded statement's values are copied in first); with it
// off a statement's text reaches the server as the script holds it (after
// macro expansion). The isql session (IsqlSession.h) that isql's own commands
// set decides whether a SELECT's rows are printed, and how.
//
// Ownership: the script owns its command; the connection and an explicit
// transaction are borrowed and must outlive the script's use.
#pragma once

#include "db/Params.h"
#include "script/DataScript.h"

#include <QStringList>

#include <memory>

namespace recodex {

struct TIsqlSession;

class TFbConnection;
class TFbTransaction;
class TFbQuery;
class TFbInsertRun;

class TFbScript : public TDataScript {
public:
    explicit TFbScript(TFbConnection* connection = nullptr);
    ~TFbScript() override;

    TFbConnection* Connection() const { return FConnection; }
    void SetConnection(TFbConnection* connection);
    // The transaction statements run in; null: the connection's default.
    TFbTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TFbTransaction* transaction);
    // The command that runs the statements (null without a connection).
    TFbQuery* Command() const { return FCommand.get(); }
    // The command's parameters for the text it last ran or was given.
    TParams* Params() override;
    // A recorded statement's parameters: its ":name" references.
    std::shared_ptr<TParams> StatementParams(const QString& sql) override;
    // The command's transaction: the script's Transaction, else the
    // connection's default (the DDL transaction while AutoDDL runs a
    // data-definition statement). COMMIT and ROLLBACK lines act on it.
    TFbTransaction& ScriptTransaction();

    // name=value lines such as "Firebird.AutoDDL=False".
    QStringList& SpecificOptions() { return FSpecificOptions; }
    void SetSpecificOption(const QString& name, const QString& value);
    QString SpecificOption(const QString& name) const;

    void SetAutoCommit(bool value) override;
    const TDataScriptProcessorClass& ProcessorClass() override;
    void Assign(const TDataScript& source) override;

    // Runs of same-shape INSERTs of plain literals go through one prepared
    // statement with the literals bound (FbInsertRun.h); on by default.
    bool FastInsert() const { return FFastInsert; }
    void SetFastInsert(bool value);
    // Ends the run of INSERTs in progress: its prepared statements go, so
    // nothing run elsewhere on the connection (an INPUT file's definitions)
    // meets an INSERT prepared before it.
    void EndInsertRun();
    // Statements that ran through such a prepared statement.
    qint64 BoundInserts() const { return FBoundInserts; }

    // For the dialect: moves the command to another transaction and back.
    void SetCommandTransaction(TFbTransaction* transaction);
    TFbTransaction* CommandTransaction() const;
    // For the dialect: the transaction the command runs data-definition
    // statements in (null: the command's own), and whether the last one ran
    // there.
    void SetCommandDDLTransaction(TFbTransaction* transaction);
    bool RanInDDLTransaction() const;

    // The settings of isql's own commands, shared with the scripts INPUT runs
    // (made on first use: results are then not printed).
    TIsqlSession& Session();
    const std::shared_ptr<TIsqlSession>& SharedSession();
    void SetSession(std::shared_ptr<TIsqlSession> session);
    // The folder INPUT and OUTPUT names are relative to: the script file's
    // own (empty: the current directory).
    const QString& BaseDirectory() const { return FBaseDirectory; }
    void SetBaseDirectory(const QString& folder) { FBaseDirectory = folder; }
    bool BailOnError() const override;
    // A lost attachment, a database file that cannot be written (a full
    // disk), an invalidated transaction, a cancelled operation.
    bool ErrorEndsRun(const Error& e) const override;

protected:
    int ExecuteCommand(const QString& sql, TParams* params) override;
    void BeginRun() override;
    void EndRun() override;
    void AttachProcessor(TDataScriptProcessor& processor) override;

private:
    TFbConnection* FConnection = nullptr;
    TFbTransaction* FTransaction = nullptr;
    std::unique_ptr<TFbQuery> FCommand;
    QStringList FSpecificOptions;
    std::shared_ptr<TIsqlSession> FSession;
    QString FBaseDirectory;
    bool FFastInsert = true;
    qint64 FBoundInserts = 0;
    std::unique_ptr<TFbInsertRun> FInsertRun;
};

// The script's transaction for components that drive a TFbScript themselves
// (the dump's restore commits it).
inline TFbTransaction& UsedTransaction(TFbScript& script) { return script.ScriptTransaction(); }

} // namespace recodex
