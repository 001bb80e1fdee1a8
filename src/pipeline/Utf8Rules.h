// The rules by which step 3 decides what becomes of a text column besides
// being declared UTF8, shared by the step and by the check that foretells it:
// which UTF8 collation a legacy one becomes, which domains keep their
// character set because the engine cannot carry their collations (from
// ODS 12 on), which ones a foreign key pairs with those, and which text ARRAY
// columns keep theirs.
//
// Pure: the caller reads the catalog; nothing here touches a database.
#pragma once

#include "catalog/CollationTable.h"
#include "pipeline/CollationMap.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace recodex {

// The UTF8 collation a column of this character set and collation becomes:
// UTF8's default for a default collation or one the table does not know.
TUtf8Collation Utf8CollationTarget(const TCollationTable& collations, int charsetId, int collationId);

// One column of a converted domain: its own COLLATE, if any.
struct TColumnCollation {
    QString Column; // "TABLE.COLUMN", for the reason's text
    std::optional<int> CollationId;
};

// From ODS 12 on, why ALTER DOMAIN cannot carry this domain's collations (it
// drops a named domain collation and refuses a domain with columns of their
// own COLLATE); empty when it can.
QString CollationStaysReason(const TCollationTable& collations, int charsetId, int domainCollationId,
                             const std::vector<TColumnCollation>& columns);

// The domains a foreign key pairs: both sides share a character set and a
// collation, and must keep sharing them.
struct TDomainPair {
    QString Key;
    QString Domain;
    QString ReferencedDomain;
};

// Adds to `stays` (domain -> reason) every domain among `candidates` that a
// pair links, directly or through others, with one that stays.
void KeepLinkedDomains(QHash<QString, QString>& stays, const QSet<QString>& candidates,
                       const std::vector<TDomainPair>& pairs);

// Why a text ARRAY column cannot be copied into a UTF8 one: NOT NULL (the new
// column could not be while it is filled), or other objects that use it (the
// old one could not be dropped). Empty when it can.
QString ArrayStaysReason(bool notNull, const QStringList& users);

} // namespace recodex
