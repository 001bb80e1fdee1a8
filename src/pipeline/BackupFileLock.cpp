/*
 * Tries up to 100 names in turn, tmp.fbk and then tmp-2.fbk to tmp-100.fbk, and keeps the first
 * whose lock it takes at once. The object owns that QLockFile until it is destroyed.
 */
#include "pipeline/BackupFileLock.h"

#include "common/Error.h"

namespace recodex {

TBackupFileLock::TBackupFileLock(const QString& folder)
{
    constexpr int kNames = 100;
    for (int n = 1; n <= kNames; ++n) {
        const QString path = folder + (n == 1 ? QStringLiteral("tmp.fbk") : QStringLiteral("tmp-%1.fbk").arg(n));
        auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // Only a dead owner makes a lock stale, never its age: a backup of a
        // large database takes hours.
        lock->setStaleLockTime(0);
        // tryLock(0) does not wait, so a name held by a live process passes on to the next n.
        if (lock->tryLock(0)) {
            path_ = path;
            lock_ = std::move(lock);
            return;
        }
        // A lock that cannot be created at all would fail the same way for every name, so the
        // search ends here instead of trying the rest.
        if (lock->error() == QLockFile::PermissionError || lock->error() == QLockFile::UnknownError)
            throw Error(QStringLiteral("The lock %1.lock for the temporary backup cannot be created in %2: check "
                                       "that the folder can be written.")
                            .arg(path, folder));
    }
    throw Error(QStringLiteral("%1 Recodex runs hold a temporary backup in %2; wait until one of them ends.")
                    .arg(kNames)
                    .arg(folder));
}

TBackupFileLock::~TBackupFileLock() = default;

} // namespace recodex
