// The check of the upgrade script (sqlupgrade.sql) that step 1 makes before
// it changes anything: the script runs after the rebuild, and one that can
// only run in part (bytes that are not valid text in its encoding, a last
// statement without its terminator, a character the lexer rejects) is
// refused while the database is still as it was. It runs no statement.
#pragma once

#include <QString>

namespace recodex {

class TFbConnection;

// Reads the file as step 1 runs it (a byte-order mark chooses UTF-8 or
// UTF-16, otherwise the ANSI code page) and splits it into statements on a
// script bound to `connection`, which is not used. Raises recodex::Error
// naming the file, the fault and where it is.
void CheckUpgradeScript(TFbConnection& connection, const QString& fileName);

} // namespace recodex
