// Input parameters and the reference scanner; see Params.h.
#include "db/Params.h"

#include "common/Error.h"
#include "sql/SqlParser.h"

namespace recodex {

namespace {

// A parameter's name: a plain identifier (a keyword too) that begins with an
// ASCII letter or "_", written right after the colon.
bool isParameterName(int code, QStringView lexem)
{
    if ((code != TokenIdent && !IsKeywordCode(code)) || lexem.isEmpty())
        return false;
    const char16_t u = lexem[0].unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

// A module definition's body names its own variables with a colon.
bool definesModule(int first, QStringView firstLexem, int second)
{
    return first == kwCreate || first == kwAlter || firstLexem.compare(u"RECREATE", Qt::CaseInsensitive) == 0 ||
           (first == kwExecute && second == kwBlock);
}

} // namespace

TParam* TParams::FindParam(const QString& name)
{
    for (TParam& item : items_)
        if (item.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

const TParam* TParams::FindParam(const QString& name) const { return const_cast<TParams*>(this)->FindParam(name); }

TParam& TParams::ParamByName(const QString& name)
{
    if (TParam* item = FindParam(name))
        return *item;
    throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
}

TParam& TParams::Add(const QString& name)
{
    items_.emplace_back(name);
    return items_.back();
}

void TParams::AssignValues(const TParams& source)
{
    for (TParam& item : items_) {
        if (const TParam* from = source.FindParam(item.Name())) {
            item.SetValue(from->Value());
            item.SetDataType(from->DataType());
        }
    }
}

void TParams::Rebuild(const QStringList& names)
{
    std::vector<TParam> rebuilt;
    for (const QString& name : names) {
        bool seen = false;
        for (const TParam& item : rebuilt)
            seen = seen || item.Name().compare(name, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        if (const TParam* old = FindParam(name))
            rebuilt.push_back(*old);
        else
            rebuilt.emplace_back(name);
    }
    items_ = std::move(rebuilt);
}

QString replaceParameterReferences(const QString& text, QStringList& names)
{
    names.clear();
    // A reference is a colon right before a name's first letter; the times
    // of a dump's literals ("12:30") have none, and skip the lexer.
    bool candidate = false;
    for (qsizetype at = text.indexOf(u':'); at >= 0 && !candidate; at = text.indexOf(u':', at + 1)) {
        const char16_t u = at + 1 < text.size() ? text[at + 1].unicode() : 0;
        candidate = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    }
    if (!candidate)
        return text;
    // The Firebird lexer: literals (q'x...x' too), quoted names and comments
    // come whole, so a colon inside them is never taken for a reference.
    TFbParser lexer(text);
    lexer.SetUppered(false);
    lexer.SetOmitComment(true);
    QString out;
    qint64 copied = 0;
    qint64 colonAt = -1;
    int first = TokenEnd;
    QString firstLexem;
    int significant = 0;
    try {
        for (int code = lexer.GetNextToken(); code != TokenEnd; code = lexer.GetNextToken()) {
            const QStringView lexem = lexer.LexemView();
            if (++significant == 1) {
                first = code;
                firstLexem = lexem.toString();
            } else if (significant == 2 && definesModule(first, firstLexem, code)) {
                names.clear();
                return text;
            }
            const qint64 end = lexer.CurrPos();
            const qint64 start = end - lexem.size();
            if (colonAt >= 0 && start == colonAt + 1 && isParameterName(code, lexem)) {
                out.append(QStringView(text).mid(copied, colonAt - copied));
                out.append(u'?');
                names << lexem.toString();
                copied = end;
            }
            colonAt = code == symColon ? start : -1;
        }
    } catch (const Error&) {
        // A character the lexer rejects: the rest goes to the server as
        // written, which reports it.
    }
    if (names.isEmpty())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

} // namespace recodex
