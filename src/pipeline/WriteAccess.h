// Whether this user may write the database and its folder, asked before a
// step opens anything, so that a read-only file, folder or disk is refused
// with advice about permissions: Firebird itself answers a read-only file
// with "no permission for read-write access", which reads like a login
// problem, and a rebuild would otherwise fail halfway at the rename.
// The question is the operating system's (WriteAccess_posix.cpp,
// WriteAccess_win.cpp); nothing is opened or created to ask it.
#pragma once

#include <QString>

namespace recodex {

// Empty when this user may write `path` (a file, or a folder: create and
// rename files in it); otherwise the system's reason.
QString WriteRefusal(const QString& path);

// Throws recodex::Error naming what cannot be written and why, with what to
// do about it, when the existing database file cannot be written or, with
// `folderToo`, its folder cannot (steps that set the file aside or write
// files beside it). A missing database is left to the step.
void RequireWritable(const QString& database, bool folderToo);

} // namespace recodex
