// Whether a database file is in use elsewhere, so that a rebuild never renames
// a database away under a program that still works on it: on POSIX the rename
// succeeds and the other program goes on writing into the set-aside file,
// whose changes are then lost.
//
// Two independent looks, each catching what the other cannot see:
// - DatabaseFileHolders asks the operating system (platform file): on Linux,
//   the open files of every process this user may inspect (/proc/PID/fd) and
//   the lock every Firebird 3 or later engine takes on a database file it has
//   open (flock), which also shows servers running as another user; on
//   Windows, whether the file can be opened without sharing.
// - DatabaseAttachments asks Firebird itself, through the client library the
//   steps use for the database: the other attachments that MON$ATTACHMENTS
//   lists. This sees Classic engines (Firebird 2.5 embedded or Classic
//   server) of any user, which take no file lock, as long as they share the
//   lock directory (and when they do not, they are not protected against each
//   other anyway).
// Neither changes the database.
#pragma once

#include <QString>
#include <QStringList>

namespace recodex {

// Who holds `path` open, one description per holder ("pid 4711 (isql-fb)");
// empty when nobody does or the file does not exist.
QStringList DatabaseFileHolders(const QString& path);

// The other attachments to `database`, attached through `clientLibrary` as
// `user`: one description per attachment. Throws Error when the database
// cannot be opened for the look (the message names the database).
QStringList DatabaseAttachments(const QString& database, const QString& user, const QString& password,
                                const QString& clientLibrary);

// Both looks, the operating system's first (it opens nothing); throws Error
// naming every holder and saying that nothing was changed.
void RequireDatabaseNotInUse(const QString& database, const QString& user, const QString& password,
                             const QString& clientLibrary);
// The operating system's look alone.
void RequireNoFileHolders(const QString& path);

} // namespace recodex
