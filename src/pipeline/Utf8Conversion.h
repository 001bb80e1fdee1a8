// Step 3 of the conversion, "convert fields to utf8": lists every VARCHAR
// column of the user's tables whose domain is not UTF8 (the query getfields)
// and declares each such domain as UTF8 with four bytes per character.
//
// Databases of ODS 11 and earlier get the domain's row of RDB$FIELDS
// rewritten, one committed UPDATE per listed domain. From ODS 12 on the system
// tables are read-only, so each listed domain is converted once with
// ALTER DOMAIN instead. Either way the key constraints the engine refuses to
// keep during that change are set aside first and declared again afterwards
// (also when a later statement fails). Columns longer than UTF8 allows stop
// the step before anything changes. The statements that change a database of
// SQL dialect 1 are sent in dialect 1, naming objects bare. A domain whose
// character length the catalog lost (null) takes it from its byte length.
//
// What the step never does is rewrite a row of the user's tables through SQL
// for a column it only redeclares: such an update would run the database's
// own logic (CHECK constraints the old rows no longer satisfy, triggers that
// no longer compile). Instead:
// - NONE domains are declared in the character set the connection reads
//   NONE text in (TFbConnection::NoneText) and listed in
//   PendingUtf8File beside the database; the rebuild of step 4 rewrites their
//   rows, and FinishPendingUtf8 then declares them UTF8.
// - Named collations (DE_DE, PXW_CYRL, ...), of the domain or of a column,
//   become the UTF8 collations CollationMap.h names, created where needed,
//   each mapping logged. From ODS 12 on the engine can neither keep nor set a
//   collation while ALTER DOMAIN changes the character set: such domains, and
//   the ones their foreign keys pair them with, keep their character set,
//   said in the log.
// - Text ARRAY columns are copied into new UTF8 columns (TextArrayConversion.h);
//   one that cannot be (NOT NULL, used by other objects, the copy refused)
//   keeps its character set, said in the log, and the step goes on.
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
//
// With `rowsReloaded` (inside auto, where step 5 replaces every row and
// builds its secondary indexes once at the end), the
// single-column secondary indexes over the columns ALTER DOMAIN changes are
// switched off first rather than rebuilt over rows about to go, listed in
// SwitchedOffIndexesFileName (SetAsideFile.h) for step 5 to build; each is
// logged ("switched off index ...").
void ConvertFieldsToUtf8(TFbConnection& db_old, TFbQuery& getfields, TFbQuery& genquery,
                         const std::function<void(const QString&)>& log, bool allText = false,
                         bool rowsReloaded = false);

// After the rebuild of step 4 (and again before the restore of step 5, for a
// run that stopped in between): when PendingUtf8FileName(database) lists
// domains, declares each that is still in the listed character set UTF8
// (ALTER DOMAIN; the catalog row on ODS 11; keys set aside and declared
// again), logs each, and removes the file. `db` is configured for the rebuilt database through the fb
// folder's client and not connected; it is connected and disconnected here.
// Returns whether there was anything to finish. Raises the error that stopped
// it, keeping the file.
bool FinishPendingUtf8(TFbConnection& db, const std::function<void(const QString&)>& log);

} // namespace recodex
