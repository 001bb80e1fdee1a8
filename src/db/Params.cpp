// Input parameters and the reference scanner; see Params.h.
#include "db/Params.h"

#include "common/Error.h"

namespace recodex {

namespace {

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return isNameStart(c) || (u >= '0' && u <= '9') || u == '$';
}

// Index just past the comments and blanks that start at i.
qsizetype skipBlanksAndComments(const QString& text, qsizetype i)
{
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i].unicode() <= ' ') {
            ++i;
        } else if (text[i] == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (text[i] == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

QStringView wordAt(const QString& text, qsizetype& i)
{
    const qsizetype start = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    return QStringView(text).mid(start, i - start);
}

// A module definition's body names its own variables with a colon.
bool definesModule(const QString& text)
{
    qsizetype i = skipBlanksAndComments(text, 0);
    const QStringView first = wordAt(text, i);
    for (const char* word : {"CREATE", "ALTER", "RECREATE"})
        if (first.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    if (first.compare(QLatin1String("EXECUTE"), Qt::CaseInsensitive) != 0)
        return false;
    i = skipBlanksAndComments(text, i);
    return wordAt(text, i).compare(QLatin1String("BLOCK"), Qt::CaseInsensitive) == 0;
}

// Index just past a quoted run that opens at i with quote; a doubled quote
// stays inside. An unclosed run ends the text.
qsizetype skipQuoted(const QString& text, qsizetype i, QChar quote)
{
    const qsizetype n = text.size();
    for (++i; i < n; ++i) {
        if (text[i] == quote) {
            if (i + 1 < n && text[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return n;
}

QChar closingOf(QChar open)
{
    switch (open.unicode()) {
    case '(':
        return u')';
    case '[':
        return u']';
    case '{':
        return u'}';
    case '<':
        return u'>';
    default:
        return open;
    }
}

} // namespace

TParam* TParams::FindParam(const QString& name)
{
    for (TParam& item : items_)
        if (item.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

const TParam* TParams::FindParam(const QString& name) const
{
    return const_cast<TParams*>(this)->FindParam(name);
}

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
    if (!text.contains(u':') || definesModule(text))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(text, i, c);
        } else if ((c == u'q' || c == u'Q') && i + 2 < n && text[i + 1] == u'\'' &&
                   (i == 0 || !isNameChar(text[i - 1]))) {
            const QChar close = closingOf(text[i + 2]);
            qsizetype j = i + 3;
            while (j + 1 < n && !(text[j] == close && text[j + 1] == u'\''))
                ++j;
            i = j + 1 < n ? j + 2 : n;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u':' && i + 1 < n && isNameStart(text[i + 1])) {
            out.append(QStringView(text).mid(copied, i - copied));
            qsizetype j = i + 1;
            names << wordAt(text, j).toString();
            out.append(u'?');
            copied = i = j;
        } else if (isNameChar(c)) {
            while (i < n && isNameChar(text[i]))
                ++i;
        } else {
            ++i;
        }
    }
    if (names.isEmpty())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

} // namespace recodex
