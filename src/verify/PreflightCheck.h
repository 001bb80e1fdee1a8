// `recodex check`: reads the database to convert before anything touches it
// and says what the move to UTF8 will break. Structure (columns, rows and
// index keys that outgrow the engine's limits as UTF8, ARRAY columns,
// objects over converted columns, tables without a primary key, dialect 1),
// stored text that will not come through (followed value by value along the
// conversion's road), free disk space for the copies the steps make, and the
// releases and ODS of the database and of the fb folder.
//
// Read-only: it opens the database through the settings' client library (with
// each column's stored bytes in its declared character set, as step 2 reads
// them, and as UTF8, to learn the engine's character set tables) and the fb
// folder's main.fdb, and changes nothing.
// It reports; it does not decide whether to go on (the caller does, from
// TCheckReport::Blocking()).
#pragma once

#include "verify/CheckFindings.h"
#include "pipeline/DatabaseProfile.h"
#include "pipeline/ProgramSetup.h"

#include <QString>

#include <functional>

namespace recodex {

struct TCheckRequest {
    TDatabaseProfile Source;   // the database, credentials, client library, NoneCharset
    TDatabaseProfile FbFolder; // the fb folder's client library and main.fdb
    QString ProgramDir;        // where step 1 and 4 write tmp.fbk
    QString BackupTool;        // settings' gbak
    QString FixTool;           // settings' gfix
    QString FbBackupTool;      // the fb folder's gbak
    bool AllText = false;      // step 3 converts CHAR columns and text BLOBs too
    int ExamplesPerFinding = 3;
    // Called with each table's name before its rows are read (for progress).
    std::function<void(const QString&)> OnTable;
};

// The request for `database` under the program's set-up: its source and
// fb-folder profiles and tools; `allText` as the settings or --all-text say.
TCheckRequest CheckRequestFor(const TProgramSetup& setup, const QString& database, bool allText);

// Runs every check. Failures to open the database or the fb folder become
// error findings; it raises only for faults of its own (recodex::Error).
TCheckReport RunPreflightCheck(const TCheckRequest& request);

} // namespace recodex
