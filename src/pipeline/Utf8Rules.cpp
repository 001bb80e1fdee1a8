/*
 * Applies step 3's decision rules to catalog data the caller has already read. It maps a legacy
 * collation to its UTF8 target, gives the reason a domain keeps its character set, spreads that
 * keeping across domains paired by foreign keys, and gives the reason an array column stays. An
 * empty reason means the change can go ahead.
 */
#include "pipeline/Utf8Rules.h"

namespace recodex {

TUtf8Collation Utf8CollationTarget(const TCollationTable& collations, int charsetId, int collationId)
{
    const TCollationRow* row = collations.Find(charsetId, collationId);
    // Collation id 0 is the default, and a collation the table lacks has no row to map, so both
    // yield UTF8's default collation.
    if (collationId == 0 || !row)
        return TUtf8Collation{};
    return Utf8CollationFor(
        {row->Name, collationId, row->Attributes, row->BaseName, collations.CharsetName(charsetId)});
}

QString CollationStaysReason(const TCollationTable& collations, int charsetId, int domainCollationId,
                             const std::vector<TColumnCollation>& columns)
{
    // A domain collation that maps only to the UTF8 default loses nothing, so only a named target
    // is reported.
    if (!Utf8CollationTarget(collations, charsetId, domainCollationId).IsDefault())
        return QStringLiteral("its collation %1 would be lost").arg(collations.Name(charsetId, domainCollationId));
    for (const TColumnCollation& column : columns)
        if (column.CollationId.value_or(0) != 0)
            return QStringLiteral("the engine refuses it under the collation %1 of %2")
                .arg(collations.Name(charsetId, *column.CollationId), column.Column);
    return QString();
}

void KeepLinkedDomains(QHash<QString, QString>& stays, const QSet<QString>& candidates,
                       const std::vector<TDomainPair>& pairs)
{
    // Passes repeat until one adds nothing. With pairs listed as (B,C),(A,B) and A staying, pass 1
    // adds B, pass 2 adds C, and pass 3 ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (const TDomainPair& pair : pairs) {
            const QString sides[2] = {pair.Domain, pair.ReferencedDomain};
            for (int side = 0; side < 2; ++side) {
                const QString& kept = sides[side];
                const QString& other = sides[1 - side];
                // A domain already staying keeps its first reason, and only candidates are added.
                if (!stays.contains(kept) || stays.contains(other) || !candidates.contains(other))
                    continue;
                stays.insert(other,
                             QStringLiteral("the foreign key %1 pairs it with %2, which stays").arg(pair.Key, kept));
                changed = true;
            }
        }
    }
}

QString ArrayStaysReason(bool notNull, const QStringList& users)
{
    if (notNull)
        return QStringLiteral("it is NOT NULL, and a new column cannot be while the rows are copied");
    // One user gives "uses", several give "use".
    if (!users.isEmpty())
        return QStringLiteral("%1 use%2 it")
            .arg(users.join(QStringLiteral(", ")), users.size() == 1 ? QStringLiteral("s") : QString());
    return QString();
}

} // namespace recodex
