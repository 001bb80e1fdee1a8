// Client-side commands read into values; see FbClientCommand.h.
#include "script/firebird/FbClientCommand.h"

#include "common/Error.h"
#include "sql/SqlParser.h"

#include <memory>

namespace recodex {

namespace {

// The statement analyser: significant tokens of one statement's text, with
// comments left out and literals whole.
class Analyser {
public:
    explicit Analyser(const QString& sql) : sql_(sql), parser_(TParserClass::of<TFbParser>().createText(sql))
    {
        parser_->SetOmitBlank(false);
        parser_->SetUppered(false);
        parser_->SetQuotedString(true);
        parser_->SetOmitComment(true);
        parser_->SetAdvancedStringParsing(true);
    }

    int NextSignificant()
    {
        do {
            code_ = parser_->GetNextToken();
        } while (code_ == TokenBlank);
        lexem_ = parser_->Lexem();
        start_ = parser_->CurrPos() - lexem_.size();
        // The lexer ends a quoted run at the first closing quote, so 'it''s'
        // arrives as two adjacent pieces: one name or literal here.
        const bool quoted = code_ == TokenString || (code_ == TokenIdent && lexem_.startsWith(u'"'));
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
        code_ = parser_->GetNextToken();
        lexem_ = parser_->Lexem();
        start_ = parser_->CurrPos() - lexem_.size();
        return code_;
    }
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
        for (; code_ != TokenEnd; Next())
            out += lexem_;
        return out;
    }

private:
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
    const QString& sql_;
    std::unique_ptr<TParser> parser_;
    int code_ = TokenEnd;
    QString lexem_;
    qint64 start_ = 0;
};

// A word as isql matches its command and option names: case-insensitive,
// and at least `shortest` characters of the name where isql accepts an
// abbreviation.
struct IsqlName {
    const char* name;
    qsizetype shortest;
};

bool matchesIsqlName(QStringView word, const IsqlName& entry)
{
    const QLatin1StringView name(entry.name);
    return word.size() >= entry.shortest && word.size() <= name.size() && name.startsWith(word, Qt::CaseInsensitive);
}

constexpr IsqlName kIsqlCommands[] = {
    {"INPUT", 2}, {"OUTPUT", 3}, {"SHOW", 4}, {"SHELL", 5},    {"EDIT", 4},     {"HELP", 4},
    {"?", 1},     {"QUIT", 4},   {"EXIT", 4}, {"BLOBDUMP", 8}, {"BLOBVIEW", 8},
};

struct IsqlOptionName {
    IsqlName name;
    fbcmd::IsqlOption option;
};

// isql 3.0's set options with its abbreviations, and those of the releases
// after it (EXEC_PATH_DISPLAY, PER_TABLE_STATS, AUTOTERM). The ones that are
// statements of the server (GENERATOR, STATISTICS, ROLE ...) or the dialect's
// own (TERM, NAMES, SQL DIALECT, AUTODDL, TRANSACTION) are not here.
constexpr IsqlOptionName kIsqlOptions[] = {
    {{"AUTOTERM", 8}, fbcmd::IsqlOption::AutoTerm},
    {{"BAIL", 4}, fbcmd::IsqlOption::Bail},
    {{"BLOBDISPLAY", 4}, fbcmd::IsqlOption::BlobDisplay},
    {{"COUNT", 5}, fbcmd::IsqlOption::Count},
    {{"ECHO", 4}, fbcmd::IsqlOption::Echo},
    {{"EXEC_PATH_DISPLAY", 17}, fbcmd::IsqlOption::ExecPathDisplay},
    {{"EXPLAIN", 7}, fbcmd::IsqlOption::Explain},
    {{"HEADING", 7}, fbcmd::IsqlOption::Heading},
    {{"KEEP_TRAN_PARAMS", 9}, fbcmd::IsqlOption::KeepTranParams},
    {{"LIST", 4}, fbcmd::IsqlOption::List},
    {{"MAXROWS", 7}, fbcmd::IsqlOption::MaxRows},
    {{"ROWCOUNT", 8}, fbcmd::IsqlOption::MaxRows},
    {{"PER_TABLE_STATS", 7}, fbcmd::IsqlOption::PerTableStats},
    {{"PLAN", 4}, fbcmd::IsqlOption::Plan},
    {{"PLANONLY", 8}, fbcmd::IsqlOption::PlanOnly},
    {{"SQLDA_DISPLAY", 13}, fbcmd::IsqlOption::SqldaDisplay},
    {{"STATS", 4}, fbcmd::IsqlOption::Stats},
    {{"TIME", 4}, fbcmd::IsqlOption::Time},
    {{"WARNINGS", 7}, fbcmd::IsqlOption::Warnings},
    {{"WNG", 3}, fbcmd::IsqlOption::Warnings},
    {{"WIDTH", 5}, fbcmd::IsqlOption::Width},
};

// The rest of the statement after the token just read, trimmed, without the
// quotes of a quoted name: a file name as isql reads it.
QString fileNameAfter(const Analyser& a, const QString& sql)
{
    QString name = sql.mid(a.End()).trimmed();
    if (name.size() >= 2 && (name.front() == u'\'' || name.front() == u'"') && name.back() == name.front())
        name = name.mid(1, name.size() - 2);
    return name;
}

TFbClientCommand parseIsqlCommand(Analyser& a, const QString& sql)
{
    a.NextSignificant();
    const QString word = a.Lexem().toUpper();
    if (a.Code() == kwSet) {
        a.NextSignificant();
        const auto option = isqlSetOption(a.Lexem());
        if (!option)
            a.Invalid();
        fbcmd::IsqlSet set{*option, {}};
        while (a.NextSignificant() != TokenEnd)
            set.words << a.Lexem();
        return set;
    }
    const auto is = [&](const char* name, qsizetype shortest) {
        return matchesIsqlName(word, IsqlName{name, shortest});
    };
    if (is("INPUT", 2))
        return fbcmd::Input{fileNameAfter(a, sql)};
    if (is("OUTPUT", 3))
        return fbcmd::Output{fileNameAfter(a, sql)};
    if (word == u"QUIT")
        return fbcmd::Exit{false};
    if (word == u"EXIT")
        return fbcmd::Exit{true};
    if (word == u"SHELL" || word == u"EDIT" || word == u"BLOBVIEW")
        return fbcmd::Refused{word};
    return fbcmd::DisplayOnly{};
}

TFbClientCommand parseCommand(Analyser& a, int kind, const QString& sql)
{
    switch (kind) {
    case StmtSavepoint: a.Skip(1); return fbcmd::Savepoint{a.Identifier()};
    case StmtReleaseSavepoint: a.Skip(2); return fbcmd::ReleaseSavepoint{a.Identifier()};
    case StmtRollbackToSavepoint: a.Skip(3); return fbcmd::RollbackToSavepoint{a.Identifier()};
    case StmtSetTransaction: return fbcmd::SetTransaction{};
    case StmtCommit: return fbcmd::Commit{false};
    case StmtCommitRetain: return fbcmd::Commit{true};
    case StmtRollback: return fbcmd::Rollback{false};
    case StmtRollbackRetain: return fbcmd::Rollback{true};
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
    case StmtReconnect: return fbcmd::Reconnect{};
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
    case StmtCreateDatabase: {
        a.Skip(2);
        fbcmd::CreateDatabase create;
        create.database = a.Name();
        a.NextSignificant();
        create.parameters = a.Rest();
        return create;
    }
    case StmtDropDatabase: return fbcmd::DropDatabase{};
    case StmtBatchStart: return fbcmd::BatchStart{};
    case StmtBatchExecute: return fbcmd::BatchExecute{};
    case StmtIsqlCommand: return parseIsqlCommand(a, sql);
    default: return std::monostate{};
    }
}

} // namespace

bool isIsqlCommandWord(QStringView word)
{
    for (const IsqlName& entry : kIsqlCommands)
        if (matchesIsqlName(word, entry))
            return true;
    return false;
}

std::optional<fbcmd::IsqlOption> isqlSetOption(QStringView word)
{
    for (const IsqlOptionName& entry : kIsqlOptions)
        if (matchesIsqlName(word, entry.name))
            return entry.option;
    return std::nullopt;
}

bool isFbClientCommandKind(int kind) { return kind >= StmtSavepoint && kind <= StmtIsqlCommand; }

TFbClientCommand parseFbClientCommand(const QString& sql, int kind)
{
    if (!isFbClientCommandKind(kind))
        return std::monostate{};
    Analyser analyser(sql);
    try {
        return parseCommand(analyser, kind, sql);
    } catch (const Analyser::InvalidLexem& invalid) {
        return fbcmd::Invalid{invalid.message};
    }
}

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
            afterKey = a.Code() == TokenIdent &&
                       a.Lexem().compare(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) == 0;
        }
    } catch (const Error&) {
        // The lexer stopped at a character it rejects: hide everything after
        // the last safe point rather than show a password.
        return out + QStringLiteral("...");
    }
    out += QStringView(sql).mid(copied);
    return out;
}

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

} // namespace recodex
