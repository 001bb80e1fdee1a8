// The temporary backup a rebuild writes, kept to one Recodex process at a
// time: two runs at once (two databases converted side by side from the same
// program directory) would overwrite each other's tmp.fbk. The first run
// takes tmp.fbk, another one tmp-2.fbk, tmp-3.fbk ...; each name is held by
// a lock file (NAME.lock) for as long as the rebuild runs, and a lock left by
// a process that is gone counts as free.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace recodex {

class TBackupFileLock {
public:
    // `folder` with its trailing separator.
    explicit TBackupFileLock(const QString& folder);
    ~TBackupFileLock();
    TBackupFileLock(const TBackupFileLock&) = delete;
    TBackupFileLock& operator=(const TBackupFileLock&) = delete;

    // The backup file this run may write.
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace recodex
