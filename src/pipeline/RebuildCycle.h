// The rebuild of steps 1 and 4: validate and mend the database with gfix,
// back it up with gbak to tmp.fbk, set the file aside as database + "~" and
// create a new database at its path from the backup.
//
// Unlike a plain run of the tools it checks everything it relies on, before
// and after each action, and never leaves the user without the database:
// - the tools must be startable and the database must not be in use by
//   another program before anything happens (checked again before the rename);
// - step 1 keeps the untouched original (DatabaseFiles.h) before any tool or
//   attachment opens the database, unless the caller kept it already, and
//   mends only the working file;
// - each tool's exit status is checked; validation findings are logged;
// - a failed backup stops before the rename; a failed rename changes nothing;
// - a failed restore removes the unfinished file and puts the set-aside copy
//   back under the database's name;
// - the phase reached is recorded beside the database (RebuildJournal.h)
//   before each action that changes which file holds the database, so that a
//   run cut short is finished from the complete copy, or put back, by the
//   next run of the same step; an unfinished restore is never taken for the
//   database;
// - a stop request (StopRequest.h) ends the running tool and is handled as
//   that tool's failure; between tools the cycle stops before the next one;
// - a quit request while a tool runs stops the cycle once that tool has
//   ended; no further tool is started.
// Each failure is an Error whose text says what happened to the database and
// holds the tool's last output lines. This module knows nothing of the window
// or the connections of the steps; it does not run the upgrade script.
#pragma once

#include <QString>

#include <functional>

namespace recodex {

struct RebuildPlan {
    int step = 1; // 1 or 4: in messages and in the record
    QString database;
    QString backupFile;  // the program directory's tmp.fbk
    QString fixTool;     // validate and mend
    QString backupTool;  // the backup
    QString restoreTool; // the restore
    // Where the user sets each tool, for the message when one cannot start.
    QString fixToolOrigin, backupToolOrigin, restoreToolOrigin;
    QString user, password;
    // The client library through which the database is asked for its other
    // attachments (the installed release, as the tools).
    QString clientLibrary;
    // Step 1: the untouched original is kept; `original` names one the
    // caller has kept already, otherwise the cycle keeps one first.
    bool keepOriginal = false;
    QString original;
    // Step 4 when step 5 follows at once (auto): the backup leaves out the
    // table rows (gbak -skip_data), since step 5 reloads every table from
    // the script anyway; generators and all metadata are carried. A backup
    // tool too old for the switch (before 3.0) carries the rows as before.
    bool withoutRows = false;
};

struct RebuildEvents {
    // A whole line for the operation log.
    std::function<void(const QString& line)> log;
    // What the running tool is working on ("backing up table T"); an empty
    // text when a tool has ended.
    std::function<void(const QString& text)> activity;
};

struct RebuildOutcome {
    QString original;     // the untouched original (step 1), or empty
    QString backupFile;   // the backup the new database came from
    QString journal;      // the record, at the phase "restored"
    bool resumed = false; // a run cut short was finished
    // That run had restored the new database already: what follows the
    // restore (step 1: sqlupgrade.sql) may have run in part.
    bool restoredBefore = false;
    // The new database holds no table rows (see RebuildPlan::withoutRows).
    bool withoutRows = false;
};

// Runs the cycle up to the new database (the record then says "restored"),
// finishing first what an earlier run of the same step left; or throws Error
// once what it had changed is put back as far as it can be (the text says
// what could not). A record of the other rebuild step that is unfinished
// makes it refuse before anything happens.
RebuildOutcome RunRebuildCycle(const RebuildPlan& plan, const RebuildEvents& events);

// The step has ended: the backup (a full copy of the data) and the record go.
void FinishRebuild(const RebuildOutcome& outcome);

// For every other step: refuses with an Error naming the step to run again
// when a rebuild of `database` was cut short after the database was set
// aside (its path may hold an unfinished restore, or nothing).
void RequireNoUnfinishedRebuild(const QString& database);

// The record of `database` when there is one whose step must be run again,
// for the "select DB" test of step 1 (the database may be missing then).
bool HasUnfinishedRebuild(const QString& database, int step);

} // namespace recodex
