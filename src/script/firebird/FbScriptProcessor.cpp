// The Firebird script dialect: classification and the client-side commands
// carried out; see FbScriptProcessor.h.
#include "script/firebird/FbScriptProcessor.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "script/ScriptFile.h"
#include "script/firebird/FbScript.h"
#include "script/firebird/IsqlSession.h"
#include "sql/SqlParser.h"

#include <QDir>
#include <QFileInfo>

namespace recodex {

// --- TCustomFbScriptProcessor -----------------------------------------------

namespace {

// Words the vocabulary does not hold as keywords (RECREATE, PACKAGE, isql's
// commands) are told by their text: an unquoted name or a keyword.
bool isPlainWord(int code, QStringView lexem)
{
    // A quoted identifier never counts as a word, so "RECREATE" in double quotes stays a name. An
    // empty lexeme is not a word either.
    return (code == TokenIdent || IsKeywordCode(code)) && !lexem.isEmpty() && lexem[0] != u'"';
}

bool isWord(int code, QStringView lexem, const char* word)
{
    return isPlainWord(code, lexem) && lexem.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
}

// Stands for RECREATE among the first words, which are otherwise codes.
constexpr int kRecreateWord = -1000;

TFbScript& fbScriptOf(TDataScript& owner)
{
    // The dialect only works on a TFbScript owner; any other owner is refused with an error before
    // the processor is built.
    auto* script = dynamic_cast<TFbScript*>(&owner);
    if (!script)
        throw Error(QStringLiteral("Assertion failure"));
    return *script;
}

} // namespace

TCustomFbScriptProcessor::TCustomFbScriptProcessor(TDataScript& owner)
    : TDataScriptProcessor(owner), FScript(fbScriptOf(owner))
{
}

TCustomFbScriptProcessor::~TCustomFbScriptProcessor()
{
    // The command must not keep pointing at the DDL transaction that goes.
    FScript.SetCommandDDLTransaction(nullptr);
}

const TParserClass& TCustomFbScriptProcessor::LexerClass() { return TParserClass::of<TFbParser>(); }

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
    // Reset per statement; FInBody is not reset here and is cleared only by the END that closes a
    // block.
    FLexemNo = 1;
    FBeginCount = 0;
    FSetTime = false;
}

void TCustomFbScriptProcessor::ClassifyToken(int code, int& kind, bool& omit)
{
    // The base class classifies first; the switch below only overrides or adds to its kind.
    TDataScriptProcessor::ClassifyToken(code, kind, omit);
    // Blanks and comments do not advance FLexemNo, so word positions count only real tokens.
    if (code == TokenBlank || code == TokenComment)
        return;
    switch (FLexemNo) {
    case 1:
        FCodes[0] = code;
        switch (code) {
        case kwCommit: kind = StmtCommit; break;
        case kwDeclare:
        case kwAlter:
        case kwCreate:
        case kwDrop:
        case kwGrant:
        case kwRevoke: kind = StmtDDL; break;
        case kwRollback: kind = StmtRollback; break;
        case kwSavepoint: kind = StmtSavepoint; break;
        case kwConnect: kind = StmtConnect; break;
        case kwReconnect: kind = StmtReconnect; break;
        default:
            // RECREATE is no keyword code, so it is stored as kRecreateWord. The second word can
            // then treat it like CREATE or ALTER when telling block statements.
            if (isWord(code, CurrentLexem(), "RECREATE")) {
                kind = StmtDDL;
                FCodes[0] = kRecreateWord;
            } else if (isPlainWord(code, CurrentLexem()) || code == symQuestion) {
                kind = isIsqlCommandWord(CurrentLexem()) ? StmtIsqlCommand : StmtOther;
            } else {
                kind = StmtOther;
            }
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
            // SET TERM switches the lexer into delimiter state so that the new terminator is read
            // as text rather than tokens.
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
        else if ((code == kwFunction || code == kwProcedure || code == kwTrigger ||
                  isWord(code, CurrentLexem(), "PACKAGE")) &&
                 (first == kwCreate || first == kwAlter || first == kRecreateWord) && CurrentDelimiter() == u";")
            kind |= BlockFlag;
        else if (first == kwSet && kind == StmtOther && isPlainWord(code, CurrentLexem()) &&
                 isqlSetOption(CurrentLexem())) {
            // SET followed by an isql option becomes a client command only while the base class
            // left it StmtOther. SET AUTODDL, NAMES, TRANSACTION and the others matched earlier
            // keep their own kinds.
            kind = StmtIsqlCommand;
            // Remembers SET TIME so that a third word ZONE can hand the statement back to the
            // server.
            FSetTime = isWord(code, CurrentLexem(), "TIME");
        }
        break;
    }
    default:
        if (FLexemNo == 3) {
            if (code == kwSavepoint && FCodes[0] == kwRollback && FCodes[1] == kwTo)
                kind = StmtRollbackToSavepoint;
            else if (code == kwDialect && FCodes[0] == kwSet && FCodes[1] == kwSql)
                kind = StmtSetOption;
            else if (FSetTime && kind == StmtIsqlCommand && isWord(code, CurrentLexem(), "ZONE"))
                kind = StmtOther; // SET TIME ZONE: a statement of the server
            else if (code == kwAlter) {
                // CREATE OR ALTER ... reads on as ALTER ...
                kind = StmtDDL;
                // CREATE OR ALTER restarts the reading with ALTER as the first word. FLexemNo
                // becomes 1 and then 2 at the bottom, so in CREATE OR ALTER PROCEDURE, PROCEDURE
                // is read as word two after ALTER and sets BlockFlag. The break skips the block
                // counting for this token.
                FCodes[0] = code;
                FLexemNo = 1;
                break;
            }
        }
        // For a block statement, AS enters the body and each BEGIN or CASE nests one level. The
        // END that brings the count to zero or below leaves the body.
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
    // A terminator inside a procedure, trigger, function or package body, or inside an EXECUTE
    // BLOCK, does not end the statement; statements without BlockFlag always end there.
    return (kind & BlockFlag) && (FInBody || FBeginCount > 0);
}

void TCustomFbScriptProcessor::DispatchStatement(const QString& sql, int kind, TParams* params, bool& breakFlag,
                                                 bool& omit)
{
    // Nothing is run while the statements are only being collected, so no DDL transaction is made
    // then. Otherwise it is made once and re-pointed each time at the script's current connection.
    if (!StatementsPopulating()) {
        if (!FDDLTransaction)
            FDDLTransaction = std::make_unique<TFbTransaction>(FScript.Connection());
        else
            FDDLTransaction->SetDefaultConnection(FScript.Connection());
    }
    // The base class carries out the statement; the session check below sees what the statement,
    // or an INPUT it ran, did to it.
    TDataScriptProcessor::DispatchStatement(sql, kind, params, breakFlag, omit);
    // EXIT, QUIT or a bail-out in an INPUT file ends every script of the run.
    if (!StatementsPopulating() && FScript.SharedSession()->end != TIsqlSession::End::Running)
        breakFlag = true;
}

void TCustomFbScriptProcessor::ApplyIsqlSetting(const fbcmd::IsqlSet& set)
{
    TIsqlSession& session = FScript.Session();
    // A command without words gives an empty first word, which the ON/OFF settings read as a
    // toggle.
    const QString first = set.words.value(0).toUpper();
    // ON, OFF, or nothing: isql then turns the setting over.
    const auto onOff = [&](bool current) {
        if (first.isEmpty())
            return !current;
        if (first == u"ON")
            return true;
        if (first == u"OFF")
            return false;
        throw Error(QStringLiteral("SET %1 takes ON or OFF, not %2").arg(set.words.join(u' '), set.words.value(0)));
    };
    switch (set.option) {
    case fbcmd::IsqlOption::List: session.list = onOff(session.list); break;
    case fbcmd::IsqlOption::Heading: session.heading = onOff(session.heading); break;
    case fbcmd::IsqlOption::Count: session.count = onOff(session.count); break;
    case fbcmd::IsqlOption::Bail: session.bail = onOff(session.bail); break;
    case fbcmd::IsqlOption::PlanOnly: session.planOnly = onOff(session.planOnly); break;
    case fbcmd::IsqlOption::BlobDisplay: {
        bool number = false;
        // ALL and OFF are tested before the number. "SET BLOB 1" gives sub-type 1, while an empty
        // word is neither and throws.
        const int subType = first.toInt(&number);
        if (first == u"ALL")
            session.blobDisplay = TIsqlSession::kBlobAll;
        else if (first == u"OFF")
            session.blobDisplay = TIsqlSession::kBlobOff;
        else if (number)
            session.blobDisplay = subType;
        else
            throw Error(QStringLiteral("SET BLOB takes ALL, OFF or a sub-type number, not %1").arg(set.words.value(0)));
        break;
    }
    case fbcmd::IsqlOption::MaxRows: {
        bool number = false;
        // No word means 0; a non-numeric or negative count is refused.
        const qint64 rows = first.isEmpty() ? 0 : first.toLongLong(&number);
        if (!first.isEmpty() && (!number || rows < 0))
            throw Error(QStringLiteral("SET MAXROWS takes a number of rows, not %1").arg(set.words.value(0)));
        session.maxRows = rows;
        break;
    }
    case fbcmd::IsqlOption::Width: {
        if (set.words.isEmpty())
            throw Error(QStringLiteral("SET WIDTH needs a column name"));
        QString column = set.words[0];
        // A quoted name loses its quotes and keeps its case, while an unquoted one is uppercased.
        // "Name" in quotes stays Name, and name unquoted becomes NAME.
        column = column.startsWith(u'"') ? column.mid(1, column.size() - 2) : column.toUpper();
        if (set.words.size() < 2) {
            // A name alone drops that column's width setting.
            session.widths.remove(column);
            break;
        }
        bool number = false;
        const int width = set.words[1].toInt(&number);
        // Only a positive whole number is accepted as a width.
        if (!number || width <= 0)
            throw Error(QStringLiteral("SET WIDTH takes a width, not %1").arg(set.words[1]));
        session.widths.insert(column, width);
        break;
    }
    default:
        // Settings that only change what isql displays about a statement
        // (ECHO, STATS, PLAN, TIME, WARNINGS ...) change nothing here.
        break;
    }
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
    // Throws when the script has no connection and no transaction of its own.
    TFbTransaction& transaction() const { return p.FScript.ScriptTransaction(); }

    void operator()(std::monostate) const {}
    void operator()(const fbcmd::Invalid& c) const { throw Error(c.message); }
    void operator()(const fbcmd::Savepoint& c) const { transaction().Savepoint(c.name); }
    void operator()(const fbcmd::ReleaseSavepoint& c) const { transaction().ReleaseSavepoint(c.name); }
    void operator()(const fbcmd::RollbackToSavepoint& c) const { transaction().RollbackToSavepoint(c.name); }
    // Starts the script's transaction; nothing in the parsed command is used here.
    void operator()(const fbcmd::SetTransaction&) const { transaction().StartTransaction(); }
    void operator()(const fbcmd::Commit& c) const
    {
        TFbTransaction& t = transaction();
        // A retaining commit keeps the transaction's context open, so it is not started first.
        if (c.retain) {
            t.CommitRetaining();
            return;
        }
        // An idle transaction is started so that COMMIT as a script's first line still succeeds.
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
        // CONNECT drops the current attachment, replaces the user, password, database and role,
        // and attaches again.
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
        // RECONNECT attaches again with the settings the connection already has.
        con.Disconnect();
        con.Connect();
    }
    void operator()(const fbcmd::SetAutoDDL& c) const
    {
        // At once, as isql does, and for the scripts run after this one.
        p.FAutoDDL = c.on;
        // Stored in the script's options as well, so that a processor attached later reads the
        // same setting through AttachProcessor.
        p.StoreAutoDDL(c.on);
    }
    template <class Change>
    void reconnectAround(Change change) const
    {
        TFbConnection& con = connection();
        // Settings change only while disconnected. The connection is opened again only if it was
        // open before, so SET NAMES before any CONNECT opens nothing.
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
        // The new database is created under the connection's other settings, after the current
        // attachment is dropped.
        con.Disconnect();
        p.SetConnectionDatabase(con, c.database);
        p.CreateDatabaseWith(con, c.parameters);
    }
    void operator()(const fbcmd::DropDatabase&) const { p.DropConnectedDatabase(connection()); }
    void operator()(const fbcmd::IsqlSet& c) const { p.ApplyIsqlSetting(c); }
    void operator()(const fbcmd::DisplayOnly&) const {}
    void operator()(const fbcmd::Refused& c) const
    {
        throw Error(QStringLiteral("%1 is not carried out: a script run by Recodex starts no programs").arg(c.command));
    }
    void operator()(const fbcmd::Exit& c) const
    {
        p.FScript.Session().end = c.commit ? TIsqlSession::End::Exit : TIsqlSession::End::Quit;
    }
    QString pathOf(const QString& name) const
    {
        // Relative names resolve against the script file's folder, or the current directory
        // without one; an absolute name is returned as it is.
        const QString base = p.FScript.BaseDirectory().isEmpty() ? QDir::currentPath() : p.FScript.BaseDirectory();
        return QDir(base).absoluteFilePath(name);
    }
    void operator()(const fbcmd::Output& c) const
    {
        TIsqlSession& session = p.FScript.Session();
        // OUTPUT without a file name drops the session's output file.
        if (c.file.isEmpty()) {
            session.outputFile.reset();
            return;
        }
        auto file = std::make_unique<QFile>(pathOf(c.file));
        // An existing file is truncated, not appended to.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("Unable to open %1: %2").arg(c.file, file->errorString()));
        session.outputFile = std::move(file);
    }
    void operator()(const fbcmd::Input& c) const
    {
        const QString path = pathOf(c.file);
        TIsqlSession& session = p.FScript.Session();
        // A file that names itself, or one that names it back, would run
        // until the stack gives out.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const auto chain = [&] {
            return (session.inputChain + QStringList{canonical.isEmpty() ? path : canonical})
                .join(QStringLiteral(" -> "));
        };
        if (!canonical.isEmpty() && session.inputChain.contains(canonical))
            throw Error(
                QStringLiteral("INPUT %1 is refused: the file is already running, a cycle: %2").arg(c.file, chain()));
        // Counts the files already running. At kMaxInputDepth entries, one more INPUT is refused
        // with the chain in the message.
        if (session.inputChain.size() >= TIsqlSession::kMaxInputDepth)
            throw Error(QStringLiteral("INPUT %1 is refused: INPUT files nest more than %2 deep: %3")
                            .arg(c.file)
                            .arg(TIsqlSession::kMaxInputDepth)
                            .arg(chain()));
        std::unique_ptr<TScriptFile> file;
        try {
            file = TScriptFile::Open(path, session.encoding);
        } catch (const EScriptFile& e) {
            // Text that cannot be decoded gets its own message saying nothing of the file ran.
            if (e.kind() == EScriptFile::InvalidText)
                throw Error(QStringLiteral("INPUT %1 is refused, nothing of it was run: %2").arg(c.file, e.message()));
            throw Error(QStringLiteral("Unable to open %1: %2").arg(c.file, e.message()));
        }
        // The file runs in the same connection and transaction, with the
        // same settings, and names its own INPUT files relative to itself.
        TFbScript nested(p.FScript.Connection());
        nested.SetTransaction(p.FScript.Transaction());
        nested.SetAutoCommit(p.FScript.AutoCommit());
        nested.SetScanParams(p.FScript.ScanParams());
        nested.SetFastInsert(p.FScript.FastInsert());
        // The processor's current AutoDDL is passed, so a SET AUTODDL earlier in this script holds
        // in the nested one.
        nested.SetSpecificOption(QStringLiteral("Firebird.AutoDDL"),
                                 p.FAutoDDL ? QStringLiteral("True") : QStringLiteral("False"));
        // The terminator in effect, including one set by SET TERM, carries over to the nested
        // file.
        nested.SetDelimiter(p.CurrentDelimiter());
        // The session is shared, so SET commands, OUTPUT and EXIT in the nested file act on this
        // script too.
        nested.SetSession(p.FScript.SharedSession());
        nested.SetBaseDirectory(QFileInfo(path).absolutePath());
        // The outer run's prepared INSERTs go before the nested file can change tables under them.
        p.FScript.EndInsertRun();
        session.inputChain.push_back(canonical);
        struct Leave {
            QStringList& chain;
            ~Leave() { chain.removeLast(); }
        } leave{session.inputChain};
        if (session.runNested) {
            // With a runNested handler, a failed nested run is only recorded in nestedFailed;
            // without one, ExecuteStream's errors propagate.
            if (!session.runNested(nested, file->Device()))
                session.nestedFailed = true;
        } else {
            nested.ExecuteStream(&file->Device());
        }
    }
    void operator()(const fbcmd::BatchStart&) const
    {
        // Statements until BATCH EXECUTE are collected instead of run.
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
        // A transaction started here gets a full commit under AutoCommit; one already active is
        // committed retaining, so it stays open for the statements after the batch.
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
    // BATCH EXECUTE itself is not collected; every other statement is appended and omitted while
    // the batch is open.
    if (FInBatch && kind != StmtBatchExecute) {
        FBatchStatements << sql;
        omit = true;
    }
    if (isFbClientCommandKind(kind)) {
        omit = true;
        // Client-side commands never reach the server as text; the parsed command is carried out
        // by the matching Runner overload.
        std::visit(Runner{*this}, parseFbClientCommand(sql, kind));
        return;
    }
    // What is data definition the server tells once the statement is
    // prepared, as isql asks it; the command then runs it in the DDL
    // transaction, committed in FinishStatement.
    if (!omit)
        FScript.SetCommandDDLTransaction(FAutoDDL && !FInBatch ? FDDLTransaction.get() : nullptr);
}

void TCustomFbScriptProcessor::FinishStatement(const QString&, int)
{
    // Only a statement the command actually ran in the DDL transaction is committed here.
    if (!FScript.RanInDDLTransaction())
        return;
    // With AutoCommit on the command has committed the statement already.
    if (!FDDLTransaction || !FDDLTransaction->Active())
        return;
    try {
        FDDLTransaction->Commit();
    } catch (...) {
        // After a failed commit, a transaction still active is rolled back so the next statement
        // starts clean, and the commit's exception is rethrown unchanged.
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
    // A database name with a server part carries its own host: the separate server is cleared and
    // TCP is chosen.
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

void TFbScriptProcessor::DropConnectedDatabase(TFbConnection& connection) { connection.DropDatabase(); }

} // namespace recodex
