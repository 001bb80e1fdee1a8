/*
 * Stores collation rows in an ordered map keyed by the pair of charset id and collation id.
 */
#include "catalog/CollationTable.h"

namespace recodex {

void TCollationTable::Add(int charsetId, int collationId, const QString& name, int attributes, const QString& baseName)
{
    // Adding the same id pair again replaces the earlier row.
    collations_[{charsetId, collationId}] = {charsetId, collationId, name, attributes, baseName};
}

QString TCollationTable::Name(int charsetId, int collationId) const
{
    const TCollationRow* row = Find(charsetId, collationId);
    // For an unknown pair, the number alone is returned; collation 5 gives "5".
    return row ? row->Name : QString::number(collationId);
}

const TCollationRow* TCollationTable::Find(int charsetId, int collationId) const
{
    const auto found = collations_.find({charsetId, collationId});
    return found == collations_.end() ? nullptr : &found->second;
}

} // namespace recodex
