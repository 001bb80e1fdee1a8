// The paths of a default Firebird 2.5 installation on 64-bit Windows.
#include "pipeline/PlatformDefaults.h"

namespace recodex {

QString defaultClientLibrary()
{
    return QStringLiteral("C:\\Program Files (x86)\\Firebird\\Firebird_2_5\\bin\\fbclient.dll");
}
QString defaultBackupTool()
{
    return QStringLiteral("C:\\Program Files (x86)\\Firebird\\Firebird_2_5\\bin\\gbak.exe");
}
QString defaultFixTool()
{
    return QStringLiteral("C:\\Program Files (x86)\\Firebird\\Firebird_2_5\\bin\\gfix.exe");
}

QString fbClientLibraryName() { return QStringLiteral("fbclient.dll"); }
QString fbBackupToolName() { return QStringLiteral("gbak.exe"); }

} // namespace recodex
