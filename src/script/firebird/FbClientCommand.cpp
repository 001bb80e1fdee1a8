// Client-side commands read into values; see FbClientCommand.h.
#include "script/firebird/FbClientCommand.h"

#include "common/Error.h"
#include "script/lexer/SqlParser.h"

#include <memory>

namespace recodex {

namespace {

// The statement analyser: significant tokens of one statement's text, with
// comments left out and literals whole.
class Analyser {
public:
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

} // namespace

bool isFbClientCommandKind(int kind)
{
    return kind >= StmtSavepoint && kind <= StmtBatchExecute;
}

TFbClientCommand parseFbClientCommand(const QString& sql, int kind)
{
    if (!isFbClientCommandKind(kind))
        return std::monostate{};
    Analyser analyser(sql);
    try {
        return parseCommand(analyser, kind);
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
            afterKey = a.Code() == TokenIdent && a.Lexem().compare(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) == 0;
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
