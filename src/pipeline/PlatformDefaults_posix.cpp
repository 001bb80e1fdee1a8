// Debian's paths of the installed Firebird (libfbclient2, firebird3.0-utils).
#include "pipeline/PlatformDefaults.h"

namespace recodex {

QString defaultClientLibrary() { return QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2"); }
QString defaultBackupTool() { return QStringLiteral("/usr/bin/gbak"); }
QString defaultFixTool() { return QStringLiteral("/usr/bin/gfix"); }

QString fbClientLibraryName() { return QStringLiteral("libfbclient.so"); }
QString fbBackupToolName() { return QStringLiteral("gbak"); }

} // namespace recodex
