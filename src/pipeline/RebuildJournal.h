// The record a rebuild (steps 1 and 4) keeps beside the database of the phase
// it has reached, "<database>.rebuild.json", so that a run cut short (power
// cut, kill -9, a stop request that could not be carried out) is finished or
// put back by the next one instead of being mistaken for a whole database.
// It is written whole (a new file renamed over the old one once it is on
// disk) before each action that changes which file holds the database, and
// removed when the step has ended.
//
// Phases, in order, and what they say about the files:
//   started      the database is whole at its path (gfix may have mended it);
//   backed-up    and the backup file is complete (its size and time noted);
//   setting-aside the database is about to be renamed to database + "~" (its
//                size and time noted, to know it again under either name);
//   restoring    the whole database is database + "~"; a file at the
//                database's path is an unfinished restore;
//   restored     the new database is whole at its path; what is left is the
//                step's end (step 1: sqlupgrade.sql).
// "original" names the untouched original a step 1 kept, so that a rerun
// keeps no second one of a file the first run had already opened.
//
// The file is JSON in UTF-8: "format" (1), "database", "step" (1 or 4),
// "phase", "written" (local ISO time), "original", "backupFile",
// "backupBytes", "backupModified", "setAsideBytes", "setAsideModified"
// (modification times in milliseconds since 1970, UTC).
#pragma once

#include <QString>

#include <optional>

namespace recodex {

enum class TRebuildPhase { Started, BackedUp, SettingAside, Restoring, Restored };

// A file known again by its size and modification time (a rename keeps both).
struct TFileStamp {
    qint64 bytes = -1;
    qint64 modifiedMs = -1;

    static TFileStamp of(const QString& path); // bytes -1 when there is no file
    bool valid() const { return bytes >= 0; }
    bool matches(const QString& path) const;
};

struct TRebuildJournal {
    int step = 0;
    TRebuildPhase phase = TRebuildPhase::Started;
    QString database;
    QString original;
    QString backupFile;
    TFileStamp backup;
    TFileStamp setAside;
    // The backup holds the metadata and generators but no table rows (auto's
    // step 4, which step 5 fills from the script).
    bool withoutRows = false;

    // The phases after which the database may not be whole at its path, so
    // that the step must be run again to finish.
    bool unfinished() const { return phase >= TRebuildPhase::SettingAside; }
};

// "<database>.rebuild.json"
QString RebuildJournalName(const QString& database);

// "backed up", "restoring" and so on, for messages.
QString RebuildPhaseText(TRebuildPhase phase);

// Raises recodex::Error naming the file.
void WriteRebuildJournal(const QString& path, const TRebuildJournal& journal);
// Nothing when there is no file; raises recodex::Error naming the file when
// it cannot be read or does not say what it must.
std::optional<TRebuildJournal> ReadRebuildJournal(const QString& path);
// Raises recodex::Error naming the file when it exists and cannot be removed.
void RemoveRebuildJournal(const QString& path);

} // namespace recodex
