// The Firebird script dialect: classification and the client-side commands
// carried out; see FbScriptProcessor.h.
#include "script/firebird/FbScriptProcessor.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "script/firebird/FbScript.h"
#include "script/lexer/SqlParser.h"

namespace recodex {

// --- TCustomFbScriptProcessor -----------------------------------------------

namespace {

TFbScript& fbScriptOf(TDataScript& owner)
{
    auto* script = dynamic_cast<TFbScript*>(&owner);
    if (!script)
        throw Error(QStringLiteral("Assertion failure"));
    return *script;
}

} // namespace

TCustomFbScriptProcessor::TCustomFbScriptProcessor(TDataScript& owner)
    : TDataScriptProcessor(owner)
    , FScript(fbScriptOf(owner))
{
}

TCustomFbScriptProcessor::~TCustomFbScriptProcessor()
{
    // Give the command its own transaction back before the DDL one goes.
    if (FStored)
        FScript.SetCommandTransaction(FStoredTransaction);
}

const TParserClass& TCustomFbScriptProcessor::LexerClass()
{
    return TParserClass::of<TFbParser>();
}

void TCustomFbScriptProcessor::SetProp(int prop, const QVariant& value)
{
    if (prop == PropAutoDDL) {
        FAutoDDL = value.toBool();
        return;
    }
    TDataScriptProcessor::SetProp(prop, value);
}

QVariant TCustomFbScriptProcessor::GetProp(int prop)
{
    if (prop == PropAutoDDL)
        return FAutoDDL;
    return TDataScriptProcessor::GetProp(prop);
}

void TCustomFbScriptProcessor::BeginStatement()
{
    FLexemNo = 1;
    FBeginCount = 0;
}

void TCustomFbScriptProcessor::ClassifyToken(int code, int& kind, bool& omit)
{
    TDataScriptProcessor::ClassifyToken(code, kind, omit);
    if (code == TokenBlank || code == TokenComment)
        return;
    switch (FLexemNo) {
    case 1:
        FCodes[0] = code;
        switch (code) {
        case kwCommit:
            kind = StmtCommit;
            break;
        case kwDeclare:
        case kwAlter:
        case kwCreate:
        case kwDrop:
        case kwGrant:
        case kwRevoke:
            kind = StmtDDL;
            break;
        case kwRollback:
            kind = StmtRollback;
            break;
        case kwSavepoint:
            kind = StmtSavepoint;
            break;
        case kwConnect:
            kind = StmtConnect;
            break;
        case kwReconnect:
            kind = StmtReconnect;
            break;
        default:
            kind = StmtOther;
            break;
        }
        break;
    case 2: {
        FCodes[1] = code;
        const int first = FCodes[0];
        if (code == kwExecute && first == kwBatch)
            kind = StmtBatchExecute;
        else if (code == kwSavepoint && first == kwRelease)
            kind = StmtReleaseSavepoint;
        else if (code == kwTransaction && first == kwSet)
            kind = StmtSetTransaction;
        else if ((code == kwAutoDDL || code == kwNames) && first == kwSet)
            kind = StmtSetOption;
        else if (code == kwGenerator && first == kwSet)
            kind = StmtDDL;
        else if (code == kwTerm && first == kwSet) {
            kind = StmtSetTerminator;
            SetDelimiterState(dsDelimiter);
        } else if (code == kwRetain && first == kwCommit)
            kind = StmtCommitRetain;
        else if (code == kwRetain && first == kwRollback)
            kind = StmtRollbackRetain;
        else if (code == kwDatabase && first == kwCreate)
            kind = StmtCreateDatabase;
        else if (code == kwDatabase && first == kwDrop)
            kind = StmtDropDatabase;
        else if (code == kwSchema && first == kwCreate)
            kind = StmtCreateDatabase;
        else if (code == kwStart && first == kwBatch)
            kind = StmtBatchStart;
        else if (code == kwBlock && first == kwExecute)
            kind = BlockFlag;
        else if ((code == kwFunction || code == kwProcedure || code == kwTrigger) &&
                 (first == kwCreate || first == kwAlter) && CurrentDelimiter() == u";")
            kind |= BlockFlag;
        break;
    }
    default:
        if (FLexemNo == 3) {
            if (code == kwSavepoint && FCodes[0] == kwRollback && FCodes[1] == kwTo)
                kind = StmtRollbackToSavepoint;
            else if (code == kwDialect && FCodes[0] == kwSet && FCodes[1] == kwSql)
                kind = StmtSetOption;
            else if (code == kwAlter) {
                // CREATE OR ALTER ... reads on as ALTER ...
                kind = StmtDDL;
                FCodes[0] = code;
                FLexemNo = 1;
                break;
            }
        }
        if (kind & BlockFlag) {
            if (code == kwAs) {
                FInBody = true;
            } else if (code == kwBegin || code == kwCase) {
                ++FBeginCount;
            } else if (code == kwEnd) {
                if (--FBeginCount <= 0)
                    FInBody = false;
            }
        }
        break;
    }
    ++FLexemNo;
    // The statement's kind takes up to three words, and CREATE OR ALTER reads
    // two more after the third.
    FWantsPlainTokens = FLexemNo <= 3;
}

bool TCustomFbScriptProcessor::DelimiterInsideBlock(int kind)
{
    return (kind & BlockFlag) && (FInBody || FBeginCount > 0);
}

void TCustomFbScriptProcessor::DispatchStatement(const QString& sql, int kind, TParams* params, bool& breakFlag,
                                                 bool& omit)
{
    if (!StatementsPopulating()) {
        if (!FDDLTransaction)
            FDDLTransaction = std::make_unique<TFbTransaction>(FScript.Connection());
        else
            FDDLTransaction->SetDefaultConnection(FScript.Connection());
    }
    TDataScriptProcessor::DispatchStatement(sql, kind, params, breakFlag, omit);
}

bool TCustomFbScriptProcessor::IsAutoDDLStatement(int kind) const
{
    return FAutoDDL && !FInBatch && (kind & ~BlockFlag) == StmtDDL;
}

// Carries out one client-side command on the script's connection and
// transaction.
struct TCustomFbScriptProcessor::Runner {
    TCustomFbScriptProcessor& p;

    TFbConnection& connection() const
    {
        TFbConnection* c = p.FScript.Connection();
        if (!c)
            throw Error(QStringLiteral("Connection is not defined"));
        return *c;
    }
    TFbTransaction& transaction() const { return p.FScript.ScriptTransaction(); }

    void operator()(std::monostate) const {}
    void operator()(const fbcmd::Invalid& c) const { throw Error(c.message); }
    void operator()(const fbcmd::Savepoint& c) const { transaction().Savepoint(c.name); }
    void operator()(const fbcmd::ReleaseSavepoint& c) const { transaction().ReleaseSavepoint(c.name); }
    void operator()(const fbcmd::RollbackToSavepoint& c) const { transaction().RollbackToSavepoint(c.name); }
    void operator()(const fbcmd::SetTransaction&) const { transaction().StartTransaction(); }
    void operator()(const fbcmd::Commit& c) const
    {
        TFbTransaction& t = transaction();
        if (c.retain) {
            t.CommitRetaining();
            return;
        }
        if (!t.Active())
            t.StartTransaction();
        t.Commit();
    }
    void operator()(const fbcmd::Rollback& c) const
    {
        TFbTransaction& t = transaction();
        if (c.retain) {
            t.RollbackRetaining();
            return;
        }
        if (!t.Active())
            t.StartTransaction();
        t.Rollback();
    }
    void operator()(const fbcmd::Connect& c) const
    {
        TFbConnection& con = connection();
        con.Disconnect();
        con.SetUsername(c.user);
        con.SetPassword(c.password);
        p.SetConnectionDatabase(con, c.database);
        p.SetConnectionRole(con, c.role);
        con.Connect();
    }
    void operator()(const fbcmd::Reconnect&) const
    {
        TFbConnection& con = connection();
        con.Disconnect();
        con.Connect();
    }
    void operator()(const fbcmd::SetAutoDDL& c) const { p.StoreAutoDDL(c.on); }
    template <class Change>
    void reconnectAround(Change change) const
    {
        TFbConnection& con = connection();
        const bool wasConnected = con.Connected();
        con.Disconnect();
        change(con);
        if (wasConnected)
            con.Connect();
    }
    void operator()(const fbcmd::SetNames& c) const
    {
        reconnectAround([&](TFbConnection& con) { p.SetConnectionCharset(con, c.charset); });
    }
    void operator()(const fbcmd::SetDialect& c) const
    {
        reconnectAround([&](TFbConnection& con) { p.SetConnectionDialect(con, c.dialect); });
    }
    void operator()(const fbcmd::CreateDatabase& c) const
    {
        TFbConnection& con = connection();
        con.Disconnect();
        p.SetConnectionDatabase(con, c.database);
        p.CreateDatabaseWith(con, c.parameters);
    }
    void operator()(const fbcmd::DropDatabase&) const { p.DropConnectedDatabase(connection()); }
    void operator()(const fbcmd::BatchStart&) const
    {
        p.FBatchStatements.clear();
        p.FInBatch = true;
    }
    void operator()(const fbcmd::BatchExecute&) const
    {
        // Batch mode ends whatever happens, so that a failed batch does not
        // swallow the statements after it.
        struct End {
            TCustomFbScriptProcessor& p;
            ~End()
            {
                p.FInBatch = false;
                p.FBatchStatements.clear();
            }
        } end{p};
        TFbTransaction& t = transaction();
        const bool startedHere = !t.Active();
        if (startedHere)
            t.StartTransaction();
        TFbQuery* command = p.FScript.Command();
        if (!command)
            throw Error(QStringLiteral("Connection is not defined"));
        command->Connection().CheckConnected();
        command->ExecuteBatch(p.FBatchStatements);
        if (p.FScript.AutoCommit()) {
            if (startedHere)
                t.Commit();
            else
                t.CommitRetaining();
        }
    }
};

void TCustomFbScriptProcessor::PrepareStatement(QString& sql, int kind, bool& omit)
{
    TDataScriptProcessor::PrepareStatement(sql, kind, omit);
    if (omit)
        return;
    if (FInBatch && kind != StmtBatchExecute) {
        FBatchStatements << sql;
        omit = true;
    }
    if (isFbClientCommandKind(kind)) {
        omit = true;
        std::visit(Runner{*this}, parseFbClientCommand(sql, kind));
        return;
    }
    if (!omit && IsAutoDDLStatement(kind)) {
        FStoredTransaction = FScript.CommandTransaction();
        FStored = true;
        FScript.SetCommandTransaction(FDDLTransaction.get());
    }
}

void TCustomFbScriptProcessor::FinishStatement(const QString&, int)
{
    if (!FStored)
        return;
    struct Restore {
        TCustomFbScriptProcessor& p;
        ~Restore()
        {
            p.FScript.SetCommandTransaction(p.FStoredTransaction);
            p.FStoredTransaction = nullptr;
            p.FStored = false;
        }
    } restore{*this};
    // With AutoCommit on the command has committed the statement already.
    if (!FDDLTransaction || !FDDLTransaction->Active())
        return;
    try {
        FDDLTransaction->Commit();
    } catch (...) {
        if (FDDLTransaction->Active()) {
            try {
                FDDLTransaction->Rollback();
            } catch (const Error&) {
                // The commit's error is the one to report.
            }
        }
        throw;
    }
}

// --- TFbScriptProcessor -----------------------------------------------------

void TFbScriptProcessor::StoreAutoDDL(bool value)
{
    Script().SetSpecificOption(QStringLiteral("Firebird.AutoDDL"),
                               value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TFbScriptProcessor::SetConnectionDatabase(TFbConnection& connection, const QString& name)
{
    connection.SetDatabase(name);
    if (fbNameHasServer(name)) {
        connection.SetServer(QString());
        connection.SetOption(QStringLiteral("Firebird.Protocol"), QStringLiteral("TCP"));
    }
}

void TFbScriptProcessor::SetConnectionRole(TFbConnection& connection, const QString& role)
{
    connection.SetOption(QStringLiteral("Firebird.Role"), role);
}

void TFbScriptProcessor::SetConnectionCharset(TFbConnection& connection, const QString& charset)
{
    connection.SetOption(QStringLiteral("Firebird.Charset"), charset);
}

void TFbScriptProcessor::SetConnectionDialect(TFbConnection& connection, int dialect)
{
    connection.SetOption(QStringLiteral("Firebird.SQLDialect"), QString::number(dialect));
}

void TFbScriptProcessor::CreateDatabaseWith(TFbConnection& connection, const QString& parameters)
{
    connection.CreateDatabase(parameters);
}

void TFbScriptProcessor::DropConnectedDatabase(TFbConnection& connection)
{
    connection.DropDatabase();
}

} // namespace recodex
