/*
 * Prepares the installed program's folders on POSIX systems, and does nothing for a program that
 * is not installed. The user's folder and the backup folder are made owner-only each time. The
 * rest runs only while main.fdb is missing: fb is created, the client library and backup tool are
 * linked to the platform defaults, and the package's empty database is copied in. main.fdb is
 * written last because its presence alone marks the layout as done.
 */
#include "pipeline/InstalledFb.h"

#include "common/Error.h"
#include "pipeline/PlatformDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace recodex {

namespace {

// mkpath also succeeds for an existing folder, so a folder made on an earlier start gets owner
// read, write and search again.
void makePrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("The folder %1 cannot be created.").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void link(const QString& target, const QString& name)
{
    // QFile::link does not replace an existing file, so any old file or link at name is removed
    // first.
    QFile::remove(name);
    if (!QFile::link(target, name))
        throw Error(QStringLiteral("The link %1 to %2 cannot be created.").arg(name, target));
}

} // namespace

void PrepareProgramFiles(const TProgramFiles& files)
{
    if (!files.installed)
        return;
    makePrivateFolder(files.folder);
    makePrivateFolder(files.backupFolder);
    const QString main = fbSubPath(files.folder, QStringLiteral("main.fdb"));
    // An existing main.fdb means the layout is done, so the links already there are left as they
    // are.
    if (QFileInfo::exists(main))
        return;
    const QString fb = files.folder + QStringLiteral("fb");
    makePrivateFolder(fb);
    link(defaultClientLibrary(), fbSubPath(files.folder, fbClientLibraryName()));
    link(defaultBackupTool(), fbSubPath(files.folder, fbBackupToolName()));
    // Copied under another name and renamed: a start cut short leaves no
    // half main.fdb that the next start would take as laid out.
    const QString partial = main + QStringLiteral(".copying");
    // A leftover from a copy that was cut short is removed first, because QFile::copy refuses an
    // existing target.
    QFile::remove(partial);
    if (!QFile::copy(files.shareFolder + QStringLiteral("main.fdb"), partial) || !QFile::rename(partial, main))
        throw Error(
            QStringLiteral("The empty database %1main.fdb cannot be copied to %2.").arg(files.shareFolder, main));
    QFile::setPermissions(main, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace recodex
