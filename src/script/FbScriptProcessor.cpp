// The Firebird script dialect; see FbScriptProcessor.h.
#include "script/FbScriptProcessor.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "script/FbParser.h"
#include "script/FbScript.h"

#include <type_traits>

namespace recodex {

namespace {

// The statement analyser: significant tokens of one statement's text, with
// comments left out and literals whole.
class Analyser {
public:
    // Blanks are kept so that Rest can rebuild text exactly as written and Start/End map back to
    // offsets in sql. Case is kept, comments are dropped, and quoted strings are read as whole
    // tokens.
    explicit Analyser(const QString& sql)
        : sql_(sql)
        , parser_(TParserClass::of<TFbParser>().createText(sql))
    {
        parser_->SetOmitBlank(false);
        parser_->SetUppered(false);
        parser_->SetQuotedString(true);
        parser_->SetOmitComment(true);
        parser_->SetAdvancedStringParsing(true);
    }

    // Returns the next token other than a blank, and records its code, its text and its start
    // offset.
    int NextSignificant()
    {
        do {
            code_ = parser_->GetNextToken();
        } while (code_ == TokenBlank);
        lexem_ = parser_->Lexem();
        // The start is derived from the position after the token: a 5-character lexem that ends at
        // position 12 starts at 7.
        start_ = parser_->CurrPos() - lexem_.size();
        // The lexer ends a quoted run at the first closing quote, so 'it''s'
        // arrives as two adjacent pieces: one name or literal here.
        const bool quoted = code_ == TokenString || (code_ == TokenIdent && lexem_.startsWith(u'"'));
        // Each following piece with the same code that begins with the same quote character is
        // appended. For example, 'it' followed by 's' becomes 'it''s'. Any other token is pushed
        // back with Back so the next read returns it. The start offset stays at the first piece.
        while (quoted) {
            const int next = parser_->GetNextToken();
            const QStringView piece = parser_->LexemView();
            if (next != code_ || piece.isEmpty() || piece[0] != lexem_[0]) {
                parser_->Back();
                break;
            }
            lexem_ += piece;
        }
        return code_;
    }
    // Any next token, blanks included.
    int Next()
    {
        // Unlike NextSignificant, this returns blanks and does not join quoted pieces, so Rest can
        // copy the text verbatim.
        code_ = parser_->GetNextToken();
        lexem_ = parser_->Lexem();
        start_ = parser_->CurrPos() - lexem_.size();
        return code_;
    }
    // Steps over the fixed words that head a command, for example Skip(2) for RELEASE SAVEPOINT,
    // without checking what they are.
    void Skip(int count)
    {
        for (int i = 0; i < count; ++i)
            NextSignificant();
    }

    int Code() const { return code_; }
    const QString& Lexem() const { return lexem_; }

    // The invalid-lexem error for the token just read.
    struct InvalidLexem {
        QString message;
    };
    // The message shows the offending token, its position counted from 1, and the statement with
    // every password masked.
    [[noreturn]] void Invalid() const
    {
        throw InvalidLexem{QStringLiteral("Invalid lexem \"%1\" at position %2 in statement:\r\n%3")
                               .arg(lexem_)
                               .arg(start_ + 1)
                               .arg(maskFbPasswords(sql_))};
    }

    // An identifier as written: a quoted one keeps its double quotes, so
    // that the server does not fold its case.
    QString Identifier()
    {
        NextSignificant();
        if (code_ != TokenIdent)
            Invalid();
        return lexem_;
    }
    // An identifier or a string literal, its quotes removed.
    QString Name()
    {
        // A double-quoted token loses its double quotes and a single-quoted one its single quotes.
        // Any other token throws InvalidLexem.
        NextSignificant();
        if (code_ == TokenIdent)
            return unquote(lexem_, u'"');
        if (code_ == TokenString)
            return unquote(lexem_, u'\'');
        Invalid();
    }
    // The current token and every later one, blanks included.
    QString Rest()
    {
        QString out;
        // Starts with the token already read, not the next one, so the caller must read the first
        // token before calling. It stops at TokenEnd.
        for (; code_ != TokenEnd; Next())
            out += lexem_;
        return out;
    }

private:
    // For a q-literal, mid(3, size - 5) drops the q, the quote and the delimiter at the front, and
    // the delimiter and quote at the end: q'!ab!' gives ab. Otherwise the enclosing quotes are
    // stripped and doubled quotes are halved: 'it''s' gives it's. Text that is not enclosed comes
    // back unchanged.
    static QString unquote(const QString& text, QChar quote)
    {
        // A q'x...x' literal: the text between its delimiters.
        if (quote == u'\'' && text.size() >= 5 && (text[0] == u'q' || text[0] == u'Q') && text[1] == u'\'' &&
            text.back() == u'\'')
            return text.mid(3, text.size() - 5);
        if (text.size() < 2 || text.front() != quote || text.back() != quote)
            return text;
        QString inner = text.mid(1, text.size() - 2);
        inner.replace(QString(2, quote), QString(quote));
        return inner;
    }

public:
    qint64 Start() const { return start_; }
    // Offset just after the token just read.
    qint64 End() const { return parser_->CurrPos(); }

private:
    // Holds only a reference, so the analyser must not outlive the string it was built from.
    const QString& sql_;
    std::unique_ptr<TParser> parser_;
    int code_ = TokenEnd;
    QString lexem_;
    qint64 start_ = 0;
};

// The kind was already chosen by ClassifyToken from the leading words, so each case skips those
// words and then reads the operands. Kinds with no operands return their command at once.
// Malformed operands throw InvalidLexem from the analyser.
TFbClientCommand parseCommand(Analyser& a, int kind)
{
    switch (kind) {
    case StmtSavepoint:
        a.Skip(1);
        return fbcmd::Savepoint{a.Identifier()};
    case StmtReleaseSavepoint:
        a.Skip(2);
        return fbcmd::ReleaseSavepoint{a.Identifier()};
    case StmtRollbackToSavepoint:
        a.Skip(3);
        return fbcmd::RollbackToSavepoint{a.Identifier()};
    case StmtSetTransaction:
        return fbcmd::SetTransaction{};
    case StmtCommit:
        return fbcmd::Commit{false};
    case StmtCommitRetain:
        return fbcmd::Commit{true};
    case StmtRollback:
        return fbcmd::Rollback{false};
    case StmtRollbackRetain:
        return fbcmd::Rollback{true};
    // After the database name, the rest of the statement is read as key/value pairs. Keys other
    // than USER, PASSWORD and ROLE are read but dropped. A key that is not an identifier throws.
    // CONNECT 'a.fdb' USER 'u' PASSWORD 'p' fills database, user and password.
    case StmtConnect: {
        a.Skip(1);
        fbcmd::Connect connect;
        connect.database = a.Name();
        while (a.NextSignificant() != TokenEnd) {
            if (a.Code() != TokenIdent)
                a.Invalid();
            const QString key = a.Lexem();
            const QString value = a.Name();
            if (key.compare(QStringLiteral("USER"), Qt::CaseInsensitive) == 0)
                connect.user = value;
            else if (key.compare(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) == 0)
                connect.password = value;
            else if (key.compare(QStringLiteral("ROLE"), Qt::CaseInsensitive) == 0)
                connect.role = value;
        }
        return connect;
    }
    case StmtReconnect:
        return fbcmd::Reconnect{};
    // The second word picks the option. After AUTODDL, any word other than ON turns the option
    // off. NAMES takes the next token as written. Any other option is read as SET SQL DIALECT:
    // option was SQL, Skip passes DIALECT, and a numeric token must follow.
    case StmtSetOption: {
        a.Skip(1);
        const int option = a.NextSignificant();
        if (option == kwAutoDDL) {
            a.NextSignificant();
            return fbcmd::SetAutoDDL{a.Lexem().compare(QStringLiteral("ON"), Qt::CaseInsensitive) == 0};
        }
        if (option == kwNames) {
            a.NextSignificant();
            return fbcmd::SetNames{a.Lexem()};
        }
        // SET SQL DIALECT n
        a.Skip(1);
        if (a.NextSignificant() != TokenNumber)
            a.Invalid();
        bool ok = false;
        const int dialect = a.Lexem().toInt(&ok);
        if (!ok)
            a.Invalid();
        return fbcmd::SetDialect{dialect};
    }
    // Covers both CREATE DATABASE and CREATE SCHEMA. After the name, everything that follows is
    // kept verbatim, blanks included, as the creation parameters.
    case StmtCreateDatabase: {
        a.Skip(2);
        fbcmd::CreateDatabase create;
        create.database = a.Name();
        a.NextSignificant();
        create.parameters = a.Rest();
        return create;
    }
    case StmtDropDatabase:
        return fbcmd::DropDatabase{};
    case StmtBatchStart:
        return fbcmd::BatchStart{};
    case StmtBatchExecute:
        return fbcmd::BatchExecute{};
    default:
        return std::monostate{};
    }
}

// This range test relies on the client-command kinds being contiguous, from StmtSavepoint through
// StmtBatchExecute.
bool isClientCommandKind(int kind)
{
    return kind >= StmtSavepoint && kind <= StmtBatchExecute;
}

} // namespace

// Other kinds return monostate without lexing. An InvalidLexem becomes an Invalid command carrying
// the message, which Runner throws as an Error when the command is carried out.
TFbClientCommand parseFbClientCommand(const QString& sql, int kind)
{
    if (!isClientCommandKind(kind))
        return std::monostate{};
    Analyser analyser(sql);
    try {
        return parseCommand(analyser, kind);
    } catch (const Analyser::InvalidLexem& invalid) {
        return fbcmd::Invalid{invalid.message};
    }
}

// Statements without the word PASSWORD are returned untouched. Otherwise the text is copied up to
// each token that follows a PASSWORD identifier, that token is written as '***', and copying
// resumes after it. For example, PASSWORD 'p' becomes PASSWORD '***'.
QString maskFbPasswords(const QString& sql)
{
    if (!sql.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive))
        return sql;
    QString out;
    qint64 copied = 0;
    try {
        Analyser a(sql);
        bool afterKey = false;
        while (a.NextSignificant() != TokenEnd) {
            if (afterKey) {
                out += QStringView(sql).mid(copied, a.Start() - copied);
                out += QStringLiteral("'***'");
                copied = a.End();
            }
            // Recomputed for every token, so only the single token right after PASSWORD is masked.
            afterKey = a.Code() == TokenIdent && a.Lexem().compare(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) == 0;
        }
    } catch (const Error&) {
        // The lexer stopped at a character it rejects: hide everything after
        // the last safe point rather than show a password.
        return out + QStringLiteral("...");
    }
    // Copies the text after the last masked token, or the whole statement if nothing was masked.
    out += QStringView(sql).mid(copied);
    return out;
}

// Returns true for a name that starts with two backslashes or contains an @. It also returns true
// for a colon outside square brackets that is followed by at least two characters, the first of
// which is not a backslash. So C:\db.fdb is false, and [::1]:x.fdb is true only through the colon
// after the bracket.
bool fbNameHasServer(const QString& name)
{
    if (name.startsWith(QStringLiteral("\\\\")) || name.contains(u'@'))
        return true;
    int bracket = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'[')
            ++bracket;
        else if (c == u']' && bracket > 0)
            --bracket;
        else if (c == u':' && bracket == 0 && name.size() - i - 1 >= 2 && name[i + 1] != u'\\')
            return true;
    }
    return false;
}

// --- TCustomFbScriptProcessor -----------------------------------------------

namespace {

// The processor works only on a TFbScript owner; any other owner throws.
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

// Covers a statement whose FinishStatement never ran, so the command does not keep pointing at the
// DDL transaction owned by this processor.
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

// The auto-DDL setting is kept in this processor; every other property goes to the base class.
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

// Restarts the word count that ClassifyToken relies on, and the BEGIN/END depth, before each
// statement.
void TCustomFbScriptProcessor::BeginStatement()
{
    FLexemNo = 1;
    FBeginCount = 0;
}

// Called for each token as the splitter reads a statement, after the base classification. Blanks
// and comments do not count as words. The first word picks a broad kind, and the second and third
// refine it using the earlier words saved in FCodes. For example, ROLLBACK gives StmtRollback, and
// a following RETAIN turns it into StmtRollbackRetain.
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
            // Besides setting the kind, SET TERM puts the splitter into its dsDelimiter state.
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
        // EXECUTE BLOCK replaces the kind with BlockFlag. A routine created or altered while the
        // terminator is ; keeps StmtDDL and adds BlockFlag, so the semicolons in its body do not
        // end it. Under another terminator no flag is needed.
        break;
    }
    default:
        // On the third word, CREATE OR ALTER restarts the count with ALTER as the first word.
        // After the increment below, the next word, such as PROCEDURE, is read as the second word
        // and can set BlockFlag.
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
        // In a block statement, AS opens the body, and BEGIN and CASE each add a level that END
        // closes. The body ends when the level falls to zero. For example, AS BEGIN CASE END END
        // runs through 1, 2, 1, 0.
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

// A delimiter met after AS or inside an open BEGIN of a block statement belongs to the statement
// instead of ending it.
bool TCustomFbScriptProcessor::DelimiterInsideBlock(int kind)
{
    return (kind & BlockFlag) && (FInBody || FBeginCount > 0);
}

// Only when statements run, not while the list is being populated, the DDL transaction is made on
// first use or pointed at the script's current connection.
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

// Matches DDL with or without BlockFlag. Statements collected for a batch never use the separate
// DDL transaction.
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
    // Client commands act on the script's own transaction, not on the DDL one.
    TFbTransaction& transaction() const { return p.FScript.ScriptTransaction(); }

    void operator()(std::monostate) const {}
    void operator()(const fbcmd::Invalid& c) const { throw Error(c.message); }
    void operator()(const fbcmd::Savepoint& c) const { transaction().Savepoint(c.name); }
    void operator()(const fbcmd::ReleaseSavepoint& c) const { transaction().ReleaseSavepoint(c.name); }
    void operator()(const fbcmd::RollbackToSavepoint& c) const { transaction().RollbackToSavepoint(c.name); }
    void operator()(const fbcmd::SetTransaction&) const { transaction().StartTransaction(); }
    // A retaining commit keeps the transaction open. A plain commit starts a transaction first if
    // none is active, so there is always one to commit.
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
    // Disconnects first so that the new user, password, database and role apply when it connects
    // again.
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
    // Applies a connection setting while disconnected and reconnects only if the connection was
    // connected before.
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
    // Creates the database under the new name with the parameter text of the statement, after
    // dropping the current connection.
    void operator()(const fbcmd::CreateDatabase& c) const
    {
        TFbConnection& con = connection();
        con.Disconnect();
        p.SetConnectionDatabase(con, c.database);
        p.CreateDatabaseWith(con, c.parameters);
    }
    void operator()(const fbcmd::DropDatabase&) const { p.DropConnectedDatabase(connection()); }
    // Starts a fresh batch; statements are collected in PrepareStatement until BATCH EXECUTE.
    void operator()(const fbcmd::BatchStart&) const
    {
        p.FBatchStatements.clear();
        p.FInBatch = true;
    }
    // With AutoCommit on, a transaction started here is committed and ended. One that was already
    // active is committed retaining, so it stays open for the statements that follow.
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

// The base class runs first and may omit the statement. In a batch, every statement except BATCH
// EXECUTE is collected instead of run. Client commands are carried out here and never reach the
// server as SQL. A DDL statement under auto-DDL runs on the DDL transaction.
void TCustomFbScriptProcessor::PrepareStatement(QString& sql, int kind, bool& omit)
{
    TDataScriptProcessor::PrepareStatement(sql, kind, omit);
    if (omit)
        return;
    if (FInBatch && kind != StmtBatchExecute) {
        FBatchStatements << sql;
        omit = true;
    }
    if (isClientCommandKind(kind)) {
        omit = true;
        std::visit(Runner{*this}, parseFbClientCommand(sql, kind));
        return;
    }
    if (!omit && IsAutoDDLStatement(kind)) {
        FStoredTransaction = FScript.CommandTransaction();
        FStored = true;
        // The command's transaction is remembered so that FinishStatement, or the destructor, can
        // restore it.
        FScript.SetCommandTransaction(FDDLTransaction.get());
    }
}

// Runs only after a statement that switched to the DDL transaction. The guard restores the
// command's transaction on every exit, including a throw from Commit.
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
    // Records the setting as the script's Firebird.AutoDDL option, with the text True or False.
    Script().SetSpecificOption(QStringLiteral("Firebird.AutoDDL"),
                               value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TFbScriptProcessor::SetConnectionDatabase(TFbConnection& connection, const QString& name)
{
    connection.SetDatabase(name);
    // When the name carries its own server part, the separate server is cleared and the TCP
    // protocol is set.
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
