// Step 3's conversion of a text ARRAY column. Neither of the ways a domain
// becomes UTF8 works for one: Firebird 3 and later refuse ALTER DOMAIN on
// it, and after a rewrite of its catalog row (ODS 11) the stored arrays keep
// their old element format, on which the next backup fails ("Malformed
// string") and drops them. So a new UTF8 array column takes a copy of every
// array, each element transliterated on the way (the engine does it from a
// named character set; NONE elements are read through the code page the
// connection reads NONE text by), then the old column is dropped and the new
// one takes its name and position.
//
// While the rows are written the table's active triggers are switched off and
// its CHECK constraints set aside, so that neither the database's own logic
// nor rows that no longer satisfy a CHECK stop the copy; all of them are
// declared again, also after a failure. A copy that fails leaves the old
// column as it was and drops the new one.
#pragma once

#include "pipeline/DdlRunner.h"
#include "pipeline/DomainDdl.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace recodex {

struct TTextArrayColumn {
    QString Relation;
    QString Column;
    int Characters = 0;
    int CharsetId = 0; // of its elements now; 0 is NONE
    std::vector<TArrayBounds> Bounds;
    int Position = 0;                   // RDB$FIELD_POSITION, from 0
    QString Collation;                  // the new column's, written for the dialect; empty: UTF8's default
    std::optional<QString> Description; // the old column's comment, which the new one takes
};

// Copies the arrays into a UTF8 column that takes the old one's place and
// returns how many rows held one. On failure raises the error that stopped it
// once the old column is back as the only one and everything set aside is
// declared again (what cannot be is logged as its statement).
qint64 ConvertTextArrayColumn(TDdlRunner& ddl, const TTextArrayColumn& column,
                              const std::function<void(const QString&)>& log);

} // namespace recodex
