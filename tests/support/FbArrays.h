// The contents of INTEGER and text ARRAY columns, which no SQL statement can
// write or read: through the client's slice calls, to fill a fixture and to
// compare a database before and after a conversion. The row is the one whose integer
// key column holds `key`. Errors are the connection's (EFbError).
#pragma once

#include "db/FbConnection.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace recodex::testing {

struct ArrayCell {
    QString table, column, keyColumn;
    int key = 0;
};

// Writes the whole array (as many values as the column's bounds hold) and commits.
void PutIntegerArray(TFbConnection& db, const ArrayCell& cell, const std::vector<int>& values);
// The whole array; empty when the column is NULL in that row.
std::vector<int> GetIntegerArray(TFbConnection& db, const ArrayCell& cell);

// Text elements as the connection sends and reads text (its character set,
// through the ANSI code page or as UTF-8), each of up to `elementBytes` bytes
// there; elements beyond those given are empty. Writes and commits.
void PutTextArray(TFbConnection& db, const ArrayCell& cell, const QStringList& elements, int elementBytes);
// Every element of the array; empty when the column is NULL in that row.
QStringList GetTextArray(TFbConnection& db, const ArrayCell& cell, int elementBytes);

} // namespace recodex::testing
