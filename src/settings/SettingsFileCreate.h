// Platform half of the settings file: creating a missing file with the access
// rights a file holding a password in the clear should have. One implementation
// per platform (SettingsFileCreate_posix.cpp, SettingsFileCreate_win.cpp).
#pragma once

#include <QByteArrayView>
#include <QString>

namespace recodex {

// Creates `path` holding `bytes`, readable and writable by its owner only
// where the platform has such rights. Raises recodex::Error on failure.
void createPrivateFile(const QString& path, QByteArrayView bytes);

} // namespace recodex
