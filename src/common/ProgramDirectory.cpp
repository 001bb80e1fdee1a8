/*
 * Decides where settings, the fb folder and the backup live. Files stay beside the program when
 * its folder is writable and has no share/recodex/main.fdb near it; otherwise they go to the
 * user's config and cache folders. ProgramFiles() resolves this once, and the other functions read
 * that result.
 */
#include "common/ProgramDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace recodex {

namespace {

QString withSeparator(QString dir)
{
    dir = QDir::toNativeSeparators(dir);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

} // namespace

TProgramFiles ResolveProgramFiles(const QString& programDir, bool writable)
{
    TProgramFiles files;
    // cleanPath folds the "..", so a programDir of /opt/x/bin gives /opt/x/share/recodex.
    const QString share = QDir::cleanPath(programDir + QStringLiteral("/../share/recodex"));
    files.installed = !writable || QFileInfo::exists(share + QStringLiteral("/main.fdb"));
    if (!files.installed) {
        files.folder = files.backupFolder = withSeparator(programDir);
        return files;
    }
    files.shareFolder = withSeparator(share);
    files.folder = withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/recodex"));
    files.backupFolder = withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                       QStringLiteral("/recodex"));
    return files;
}

const TProgramFiles& ProgramFiles()
{
    // Resolved on the first call only; every later call returns this same object.
    static const TProgramFiles files = [] {
        const QString dir = QCoreApplication::applicationDirPath();
        return ResolveProgramFiles(dir, QFileInfo(dir).isWritable());
    }();
    return files;
}

QString programDirectory() { return ProgramFiles().folder; }

QString backupFolderFor(const QString& cur)
{
    const TProgramFiles& files = ProgramFiles();
    // Only the installed program's config folder is sent to the cache folder; any other directory
    // keeps its backup beside it.
    return files.installed && cur == files.folder ? files.backupFolder : cur;
}

QString fbSubPath(const QString& cur, const QString& fileName)
{
    return cur + QStringLiteral("fb") + QDir::separator() + fileName;
}

} // namespace recodex
