// The Firebird script dialect: classifies each statement from its first
// significant tokens, keeps procedure, trigger and function bodies and
// EXECUTE BLOCK in one statement while ";" is the delimiter, announces
// SET TERM to the splitter, carries out the client-side commands (transaction
// control, savepoints, CONNECT, SET NAMES / SQL DIALECT / AUTODDL, CREATE and
// DROP DATABASE, BATCH START / EXECUTE) and isql's own (SET LIST, SET BAIL,
// INPUT, OUTPUT, EXIT, QUIT ...: IsqlSession.h) itself instead of sending them
// to the server, and under AutoDDL runs each statement that the server, once
// it is prepared, calls data definition in a transaction of its own that is
// committed right after it (as isql does).
//
// A client-side command is read into a value (FbClientCommand.h) before it
// runs, and running it is a visit over that value. This module neither cuts
// statements (DataScriptProcessor.h) nor runs server statements (FbScript.h).
//
// Ownership: the processor owns its DDL transaction; it borrows the script,
// its command and its connection.
#pragma once

#include "script/DataScriptProcessor.h"
#include "script/firebird/FbClientCommand.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace recodex {

class TFbConnection;
class TFbTransaction;
class TFbScript;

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
    // With every PASSWORD value shown as '***'.
    QString ShownStatement(const QString& sql) const override { return maskFbPasswords(sql); }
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
    void ApplyIsqlSetting(const fbcmd::IsqlSet& set);

    TFbScript& FScript;
    bool FAutoDDL = true;
    std::unique_ptr<TFbTransaction> FDDLTransaction;
    std::array<int, 2> FCodes{};
    int FLexemNo = 1;
    bool FInBatch = false;
    QStringList FBatchStatements;
    int FBeginCount = 0;
    bool FInBody = false;
    bool FSetTime = false; // SET TIME so far: isql's, unless ZONE follows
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
