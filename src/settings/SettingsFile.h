// The settings file: a line-based initialisation file read and written one key
// per call by SettingsValue. Each call loads the whole file, changes at most one
// line and saves it; nothing is cached between calls and the file is not locked.
// It does not interpret values, and it knows nothing of which keys exist: the
// caller names the section, the key and its default.
#pragma once

#include <QString>

namespace recodex {

enum class SettingsMode { Read, Write };

// Read mode: `result` receives the stored value, or `value` (the default) when
// the key is missing, in which case the key line with the default is written to
// the file. Write mode: stores `value` under the key and leaves `result` alone.
// A missing file is created first (POSIX: mode 0600, since users keep a
// password in it); a rewrite replaces the file as one step, keeping its
// permissions, so that a crash or a full disk leaves the old content. Section
// and key names match without regard to the case of ASCII letters A-Z only.
// Failures of the file layer raise recodex::Error.
void SettingsValue(const QString& fileName, const QString& section, const QString& key, const QString& value,
                   SettingsMode mode, QString& result);

} // namespace recodex
