#include "pipeline/InstalledFb.h"

#include <QDir>

namespace recodex {

// On Windows fb\ holds a whole release that the installer lays out; only the
// user's folders are made here.
void PrepareProgramFiles(const TProgramFiles& files)
{
    if (!files.installed)
        return;
    QDir().mkpath(files.folder);
    QDir().mkpath(files.backupFolder);
}

} // namespace recodex
