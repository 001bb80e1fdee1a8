// Byte-identical copies of a database file: the untouched original that
// step 1 keeps, and the scratch copy a verification reads in its place (every
// attach rewrites a database's header and transaction pages, so a file that
// is to stay as it was is never opened by Firebird).
//
// Where the file system offers it the copy shares the source's blocks (a
// reflink clone) and costs neither time nor space; otherwise the kernel
// copies (copy_file_range, which also lets a network file system copy on the
// server), or the bytes pass through this process. Either way the copy gets
// the source's permission bits (and, where this process may, its owner), is
// on disk before the call returns, and is read back and compared with the
// source byte for byte. One implementation of the copy per platform
// (FileClone_posix.cpp, FileClone_win.cpp).
#pragma once

#include <QString>

namespace recodex {

enum class TCloneKind {
    SharedBlocks, // a reflink clone: no block copied
    Copied,       // every byte copied
};

// "a clone sharing its blocks" or "a full copy", for the log.
QString CloneKindText(TCloneKind kind);

// Creates `to`, which must not exist, as a copy of `from`, checked as above.
// Throws recodex::Error naming both files and the reason; nothing is left at
// `to` then.
TCloneKind CloneFile(const QString& from, const QString& to);

// A copy of a file under a free name beside it (`<file>.<purpose>`, then
// `<file>.<purpose>-2` and so on), removed again when the object goes.
class TScratchCopy {
public:
    TScratchCopy(const QString& file, const QString& purpose);
    ~TScratchCopy();
    TScratchCopy(const TScratchCopy&) = delete;
    TScratchCopy& operator=(const TScratchCopy&) = delete;

    const QString& path() const { return path_; }

private:
    QString path_;
};

// Gives `to` the permission bits of `from` and, where this process may, its
// owner and group (a database rebuilt by a tool run as another user must
// stay readable by the server that serves the original). Failures are
// ignored: the file is usable all the same.
void CopyAccess(const QString& from, const QString& to);

// The platform's copy (no comparison, no clean-up on failure); `created` is
// set once `to` exists as this call's file.
TCloneKind platformCloneFile(const QString& from, const QString& to, bool& created);

} // namespace recodex
