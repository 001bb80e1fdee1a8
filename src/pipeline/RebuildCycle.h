// The rebuild of steps 1 and 4: validate and mend the database with gfix,
// back it up with gbak to tmp.fbk, set the file aside as database + "~" and
// create a new database at its path from the backup.
//
// Unlike a plain run of the tools it checks everything it relies on, before
// and after each action, and never leaves the user without the database:
// - the tools must be startable and the database must not be in use by
//   another program before anything happens (checked again before the rename);
// - each tool's exit status is checked; validation findings are logged;
// - a failed backup stops before the rename; a failed rename changes nothing;
// - a failed restore removes the unfinished file and puts the set-aside copy
//   back under the database's name;
// - with keepOriginal, the file it sets aside is also kept under a name of
//   its own (DatabaseFiles.h) that no later rebuild deletes;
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
    QString database;
    QString backupFile;    // the program directory's tmp.fbk
    QString fixTool;       // validate and mend
    QString backupTool;    // the backup
    QString restoreTool;   // the restore
    // Where the user sets each tool, for the message when one cannot start.
    QString fixToolOrigin, backupToolOrigin, restoreToolOrigin;
    QString user, password;
    // The client library through which the database is asked for its other
    // attachments (the installed release, as the tools).
    QString clientLibrary;
    bool keepOriginal = false;
};

struct RebuildEvents {
    // A whole line for the operation log.
    std::function<void(const QString& line)> log;
    // What the running tool is working on ("backing up table T"); an empty
    // text when a tool has ended.
    std::function<void(const QString& text)> activity;
};

// Runs the cycle to its end, or throws Error once what it had changed is put
// back as far as it can be (the text says what could not). Returns where the
// original was kept (with keepOriginal), or an empty text.
QString RunRebuildCycle(const RebuildPlan& plan, const RebuildEvents& events);

} // namespace recodex
