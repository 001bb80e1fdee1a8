/*
 * Turns raw Firebird names and text into statement fragments. One helper encloses text in a quote
 * character and doubles that character wherever it occurs inside, and both delimited identifiers
 * and string literals are built with it. A plain upper-case name may be written bare, and in
 * dialect 1 only such a name is accepted; any other raises an error.
 */
#include "sql/Identifier.h"

#include "common/Error.h"

namespace recodex {

namespace {

QString Enclosed(QStringView text, QChar quote)
{
    QString enclosed;
    enclosed.reserve(text.size() + 2);
    enclosed += quote;
    for (QChar c : text) {
        enclosed += c;
        // Doubling the quote turns a"b into "a""b", so the name cannot end the identifier early.
        if (c == quote)
            enclosed += quote;
    }
    enclosed += quote;
    return enclosed;
}

} // namespace

bool IsPlainIdentifier(QStringView name)
{
    if (name.isEmpty() || name.front() < u'A' || name.front() > u'Z')
        return false;
    for (QChar c : name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$'))
            return false;
    return true;
}

QString QuoteIdentifier(QStringView name) { return Enclosed(name, u'"'); }

QString IdentifierAsNeeded(QStringView name)
{
    // An empty name comes back empty rather than as "".
    if (name.isEmpty() || IsPlainIdentifier(name))
        return name.toString();
    return QuoteIdentifier(name);
}

QString StatementName(QStringView name, int dialect)
{
    if (dialect != 1)
        return QuoteIdentifier(name);
    if (!IsPlainIdentifier(name))
        throw Error(QStringLiteral("The name \"%1\" cannot be written in a statement of SQL dialect 1, the dialect "
                                   "of this database: only plain upper-case names can.")
                        .arg(name));
    return name.toString();
}

QString QuoteLiteral(QStringView text) { return Enclosed(text, u'\''); }

} // namespace recodex
