#include "pipeline/Utf8Rules.h"

namespace recodex {

void TCollationTable::Add(int charsetId, int collationId, const QString& name, int attributes, const QString& baseName)
{
    collations_[{charsetId, collationId}] = {name, collationId, attributes, baseName, QString()};
}

QString TCollationTable::Name(int charsetId, int collationId) const
{
    const auto found = collations_.find({charsetId, collationId});
    return found == collations_.end() ? QString::number(collationId) : found->second.Name;
}

TUtf8Collation TCollationTable::Target(int charsetId, int collationId) const
{
    const auto found = collations_.find({charsetId, collationId});
    if (collationId == 0 || found == collations_.end())
        return TUtf8Collation{};
    TLegacyCollation collation = found->second;
    collation.CharsetName = charsets_.value(charsetId);
    return Utf8CollationFor(collation);
}

QString CollationStaysReason(const TCollationTable& collations, int charsetId, int domainCollationId,
                             const std::vector<TColumnCollation>& columns)
{
    if (!collations.Target(charsetId, domainCollationId).IsDefault())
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
    for (bool changed = true; changed;) {
        changed = false;
        for (const TDomainPair& pair : pairs) {
            const QString sides[2] = {pair.Domain, pair.ReferencedDomain};
            for (int side = 0; side < 2; ++side) {
                const QString& kept = sides[side];
                const QString& other = sides[1 - side];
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
    if (!users.isEmpty())
        return QStringLiteral("%1 use%2 it")
            .arg(users.join(QStringLiteral(", ")), users.size() == 1 ? QStringLiteral("s") : QString());
    return QString();
}

} // namespace recodex
