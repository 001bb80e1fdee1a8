/*
 * Implements Firebird identifier quoting and the text form of the table list. Quoting decisions go
 * through IsPlainIdentifier and QuoteIdentifier. NamesToList splits with SplitNames, then unquotes
 * each piece. NamesFromList uses its own looser mixed-case rule.
 */
#include "dump/SqlNames.h"

#include "sql/Identifier.h"

namespace recodex {

namespace {

bool isPlainMixedName(QStringView name)
{
    // Any Unicode letter may start, lower case too: "Abc" stays bare, while "1a" and "a-b" are
    // quoted.
    if (name.isEmpty() || !name.front().isLetter())
        return false;
    for (QChar c : name.sliced(1))
        if (!c.isLetterOrNumber() && c != u'_' && c != u'$')
            return false;
    return true;
}

} // namespace

bool TFbSQLInfo::QuotesNeeded(QStringView name) { return !IsPlainIdentifier(name); }

// A lone double quote is one character, so it does not count as quoted.
bool TFbSQLInfo::IsQuoted(QStringView name) { return name.size() >= 2 && name.front() == u'"' && name.back() == u'"'; }

QString TFbSQLInfo::QuoteRaw(QStringView name) { return QuoteIdentifier(name); }

QString TFbSQLInfo::Unquote(QStringView name)
{
    if (!IsQuoted(name))
        return name.toString();
    QString raw = name.sliced(1, name.size() - 2).toString();
    // Example: "a""b" gives a"b.
    raw.replace(QLatin1String("\"\""), QLatin1String("\""));
    return raw;
}

QString TFbSQLInfo::Quote(QStringView name, bool quoteNames)
{
    // Empty in, empty out, even with quoteNames set.
    if (name.isEmpty())
        return QString();
    return quoteNames || QuotesNeeded(name) ? QuoteRaw(name) : name.toString();
}

QStringList SplitNames(const QString& text)
{
    QStringList pieces;
    bool inQuotes = false;
    qsizetype from = 0;
    // Runs one step past the end, so the last piece is cut by the same code as the others.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            const QChar c = text[i];
            // A doubled quote toggles twice and stays inside. 'A,"b,c";D' gives A, "b,c" and D.
            if (c == u'"')
                inQuotes = !inQuotes;
            if (inQuotes || (c != u',' && c != u';'))
                continue;
        }
        const QString piece = text.sliced(from, i - from).trimmed();
        // Empty pieces, as from ",," or a trailing ";", are dropped.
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
        // A piece of just "" unquotes to nothing and is dropped.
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
