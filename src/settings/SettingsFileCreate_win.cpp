// Windows: the file inherits the access rights of the program directory, as
// every other file the program writes there does.
#include "settings/SettingsFileCreate.h"

#include "common/TextLines.h"

namespace recodex {

void createPrivateFile(const QString& path, QByteArrayView bytes) { writeFileBytes(path, bytes); }

} // namespace recodex
