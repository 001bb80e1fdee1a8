// The files of a rebuild beside the database: the set-aside copy (database +
// "~") and the kept original (database + ".original", or ".original-2" and so
// on when that name is taken), and the file operations on them with errors
// that name the file and the system's reason.
//
// The kept original is a byte-identical copy (FileClone.h) made before any
// tool or attachment touches the database, never a second name of it: every
// attach rewrites a database's header and transaction pages, and gfix mends
// in place. Nothing here ever deletes a kept original.
#pragma once

#include "pipeline/FileClone.h"

#include <QString>

namespace recodex {

QString setAsidePath(const QString& database);

// The name under which `database` is kept, and how.
struct KeptFile {
    QString path;
    TCloneKind kind = TCloneKind::Copied;
};

// Copies `database` to the first free original name and checks the copy.
// Throws Error when it cannot; nothing is left behind then.
KeptFile keepOriginal(const QString& database);

// The log's line that names the untouched original just kept, and the one
// for an original kept earlier in the same run (by auto, or by the run of
// step 1 that was cut short).
QString keptOriginalLine(const KeptFile& kept);
QString knownOriginalLine(const QString& kept);

// Removes a kept original this run made and no tool has touched the
// database since (the run stopped before any did). Returns an empty text, or
// why the name could not be removed.
QString unkeep(const QString& kept);

// Removes `path` when it exists; throws Error naming `what` and the reason.
void removeIfExists(const QString& path, const QString& what);

// Renames, never onto an existing name and never by copying; returns an
// empty text, or the reason.
QString renameFile(const QString& from, const QString& to);

} // namespace recodex
