// The files of a rebuild beside the database: the set-aside copy (database +
// "~") and the kept original (database + ".original", or ".original-2" and so
// on when that name is taken), and the file operations on them with errors
// that name the file and the system's reason.
//
// The kept original is a second name (a hard link) of the file that step 1
// sets aside, so keeping it costs neither time nor space; where the file
// system has no hard links it is a copy. Nothing here ever deletes a kept
// original.
#pragma once

#include <QString>

namespace recodex {

QString setAsidePath(const QString& database);

// The name under which `database` is kept, and how it came to be there.
struct KeptFile {
    enum Kind { AlreadyKept, Linked, Copied };
    QString path;
    Kind kind = AlreadyKept;
};

// Keeps `database` under the first free original name, or finds that one of
// those names already is this very file. Throws Error when it can be neither
// linked nor copied; nothing is left behind then.
KeptFile keepOriginal(const QString& database);

// Takes back what keepOriginal made (not a name that was there before).
// Returns an empty text, or why the name could not be removed.
QString unkeep(const KeptFile& kept);

// Removes `path` when it exists; throws Error naming `what` and the reason.
void removeIfExists(const QString& path, const QString& what);

// Renames, never onto an existing name and never by copying; returns an
// empty text, or the reason.
QString renameFile(const QString& from, const QString& to);

} // namespace recodex
