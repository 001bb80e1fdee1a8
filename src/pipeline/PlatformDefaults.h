// What differs between platforms in the start-up's settings: the defaults of the
// settings keys that name the installed Firebird, and the file names inside the
// fb sub-directory. One implementation per platform (_posix / _win), chosen by
// CMake; the pipeline never tests the platform itself.
#pragma once

#include <QString>

namespace recodex {

// Defaults of the settings keys `library`, `gbak` and `gfix`.
QString defaultClientLibrary();
QString defaultBackupTool();
QString defaultFixTool();

// File names of the newer client library and backup tool in the fb sub-directory.
QString fbClientLibraryName();
QString fbBackupToolName();

} // namespace recodex
