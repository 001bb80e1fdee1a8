// The paths of a default Firebird 2.5 installation on Windows, of this
// program's own bitness: a 64-bit program cannot load the 32-bit client
// library that a 32-bit Firebird installs under "Program Files (x86)", so a
// 64-bit build names the 64-bit installation's folder.
#include "pipeline/PlatformDefaults.h"

namespace recodex {

namespace {

QString firebird25Bin()
{
    return sizeof(void*) == 8 ? QStringLiteral("C:\\Program Files\\Firebird\\Firebird_2_5\\bin\\")
                              : QStringLiteral("C:\\Program Files (x86)\\Firebird\\Firebird_2_5\\bin\\");
}

} // namespace

QString defaultClientLibrary() { return firebird25Bin() + QStringLiteral("fbclient.dll"); }
QString defaultBackupTool() { return firebird25Bin() + QStringLiteral("gbak.exe"); }
QString defaultFixTool() { return firebird25Bin() + QStringLiteral("gfix.exe"); }

QString fbClientLibraryName() { return QStringLiteral("fbclient.dll"); }
QString fbBackupToolName() { return QStringLiteral("gbak.exe"); }

} // namespace recodex
