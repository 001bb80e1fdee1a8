// Step 3 of the conversion, "convert fields to utf8": lists every VARCHAR
// column of the user's tables whose domain is not UTF8 (the query getfields)
// and declares each such domain as UTF8 with four bytes per character.
//
// Databases of ODS 11 and earlier get the domain's row of RDB$FIELDS
// rewritten, one committed UPDATE per listed domain. From ODS 12 on the system
// tables are read-only, so each listed domain is converted once with
// ALTER DOMAIN instead. Either way the key constraints the engine refuses to
// keep during that change are set aside first and declared again afterwards
// (also when a later statement fails), and NONE domains pass through the ANSI
// code page's character set with their rows rewritten, so that their bytes
// keep the meaning the legacy connection gives them. Columns longer than UTF8
// allows stop the step before anything changes. The statements that change a
// database of SQL dialect 1 are sent in dialect 1, naming objects bare.
//
// Not here: the step's progress bar and cursor, and the connect, disconnect
// and error lines of the log (the pipeline object and the connection's
// events own those). Runs on the caller's thread and starts none.
#pragma once

#include "db/FbConnection.h"
#include "db/FbQuery.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace recodex {

// The ten lines of getfields, exactly as the window's description gives them;
// with `allText` (the settings key AllText) the third line lists CHAR and
// text BLOB domains too.
const QStringList& Utf8FieldsQueryLines(bool allText = false);

// The step's success line.
inline constexpr const char* kUtf8SucceedLine = "utf8 succeed!";

// Runs the step on db_old from its connect to its disconnect: connect, the
// separator, getfields and one log line per listed column ("table field"),
// the conversion, "utf8 succeed!", disconnect. getfields must hold
// Utf8FieldsQueryLines() (or a query with the same four columns); genquery
// receives each statement the step sends and keeps the last one.
//
// A failure leaves by exception after the log has seen it (database errors
// pass db_old's OnError); then "utf8 succeed!" is not written and db_old is
// not disconnected. Whatever was set aside has been declared again by then,
// through a fresh attachment (a failed metadata change leaves the old one
// with a stale view of the tables, and writing through it can damage
// records); what cannot be declared again is logged as the statement that
// would do it.
//
// After the conversion, one "kept ..." line names each text column left in a
// legacy character set and what step 5 writes into it (TextColumns.h);
// `allText` is the setting getfields was made for.
void ConvertFieldsToUtf8(TFbConnection& db_old, TFbQuery& getfields, TFbQuery& genquery,
                         const std::function<void(const QString&)>& log, bool allText = false);

} // namespace recodex
