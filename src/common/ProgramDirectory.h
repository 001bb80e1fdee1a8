// The program directory `cur`: where settings.ini, tmp.fbk and the fb
// sub-directory live. Resolved from the running program's own path.
#pragma once

#include <QString>

namespace recodex {

// Directory of the running program with a trailing separator, in the
// platform's native form. Needs a QCoreApplication.
QString programDirectory();

// A file of the fb sub-directory under `cur` ("main.fdb", the client library,
// the backup tool), with the platform's separator.
QString fbSubPath(const QString& cur, const QString& fileName);

} // namespace recodex
