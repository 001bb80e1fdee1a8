// The program directory `cur`: where settings.ini, tmp.fbk and the fb
// sub-directory live. Run from a folder of its own (the build tree, a copied
// folder) that is the program's folder, as it always was. Installed (the
// program's folder cannot be written, or the package's share/recodex lies
// beside it) settings.ini and fb/ live in the user's configuration folder
// (~/.config/recodex, XDG_CONFIG_HOME honoured) and tmp.fbk in the user's
// cache folder (~/.cache/recodex, XDG_CACHE_HOME honoured), both readable by
// the user only. This is the one place that decides it.
#pragma once

#include <QString>

namespace recodex {

struct TProgramFiles {
    QString folder;       // settings.ini and fb/, with a trailing separator
    QString backupFolder; // tmp.fbk, with a trailing separator
    bool installed = false;
    // Installed: the package's folder of shared files (main.fdb to copy).
    QString shareFolder;
};

// Where the files of a program in `programDir` live. `writable`: whether the
// user may write the program's folder.
TProgramFiles ResolveProgramFiles(const QString& programDir, bool writable);

// The running program's: resolved once. Needs a QCoreApplication.
const TProgramFiles& ProgramFiles();

// Directory of the running program's files (ProgramFiles().folder) with a
// trailing separator, in the platform's native form. Needs a QCoreApplication.
QString programDirectory();

// The folder tmp.fbk goes to for a program directory `cur`: the cache folder
// when `cur` is the installed program's folder of files, `cur` otherwise.
QString backupFolderFor(const QString& cur);

// A file of the fb sub-directory under `cur` ("main.fdb", the client library,
// the backup tool), with the platform's separator.
QString fbSubPath(const QString& cur, const QString& fileName);

} // namespace recodex
