// The character sets and collations a database defines, as its catalog
// lists them (RDB$CHARACTER_SETS, RDB$COLLATIONS): one read for step 3 and
// for the check, each of which builds its own tables from the rows.
// Names come back as the engine gives them (CHAR without trailing blanks).
#pragma once

#include <QString>

#include <vector>

namespace recodex {

class TFbQuery;

struct TCharacterSetRow {
    int Id = -1;
    QString Name;
};

struct TCollationRow {
    int CharsetId = -1;
    int Id = -1;
    QString Name;
    int Attributes = 1; // RDB$COLLATION_ATTRIBUTES, 1 when null
    QString BaseName;   // RDB$BASE_COLLATION_NAME: the built-in one a created collation derives from
};

// Each runs on `query` and closes it before returning, also on failure.
std::vector<TCharacterSetRow> ReadCharacterSetRows(TFbQuery& query);
std::vector<TCollationRow> ReadCollationRows(TFbQuery& query);

} // namespace recodex
