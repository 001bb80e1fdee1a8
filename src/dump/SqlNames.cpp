#include "dump/SqlNames.h"

namespace recodex {

namespace {

bool isUpperAscii(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isPlainMixedName(QStringView name)
{
    if (name.isEmpty() || !name.front().isLetter())
        return false;
    for (QChar c : name.sliced(1))
        if (!c.isLetterOrNumber() && c != u'_' && c != u'$')
            return false;
    return true;
}

} // namespace

bool TFbSQLInfo::QuotesNeeded(QStringView name)
{
    if (name.isEmpty() || !isUpperAscii(name.front()))
        return true;
    for (QChar c : name.sliced(1))
        if (!isUpperAscii(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'$')
            return true;
    return false;
}

bool TFbSQLInfo::IsQuoted(QStringView name)
{
    return name.size() >= 2 && name.front() == u'"' && name.back() == u'"';
}

QString TFbSQLInfo::QuoteRaw(QStringView name)
{
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += u'"';
    for (QChar c : name) {
        quoted += c;
        if (c == u'"')
            quoted += u'"';
    }
    quoted += u'"';
    return quoted;
}

QString TFbSQLInfo::Unquote(QStringView name)
{
    if (!IsQuoted(name))
        return name.toString();
    QString raw = name.sliced(1, name.size() - 2).toString();
    raw.replace(QLatin1String("\"\""), QLatin1String("\""));
    return raw;
}

QString TFbSQLInfo::Quote(QStringView name, bool quoteNames)
{
    if (name.isEmpty())
        return QString();
    return quoteNames || QuotesNeeded(name) ? QuoteRaw(name) : name.toString();
}

QStringList SplitNames(const QString& text)
{
    QStringList pieces;
    bool inQuotes = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            const QChar c = text[i];
            if (c == u'"')
                inQuotes = !inQuotes;
            if (inQuotes || (c != u',' && c != u';'))
                continue;
        }
        const QString piece = text.sliced(from, i - from).trimmed();
        if (!piece.isEmpty())
            pieces << piece;
        from = i + 1;
    }
    return pieces;
}

QStringList NamesToList(const QString& text)
{
    QStringList names;
    for (const QString& piece : SplitNames(text)) {
        const QString name = TFbSQLInfo::Unquote(piece);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString NamesFromList(const QStringList& names)
{
    QStringList shown;
    for (const QString& name : names)
        shown << (isPlainMixedName(name) ? name : TFbSQLInfo::QuoteRaw(name));
    return shown.join(u';');
}

} // namespace recodex
