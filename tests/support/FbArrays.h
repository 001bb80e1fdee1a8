// The contents of INTEGER ARRAY columns, which no SQL statement can write or
// read: through the client's slice calls, to fill a fixture and to compare a
// database before and after a conversion. The row is the one whose integer
// key column holds `key`. Errors are the connection's (EFbError).
#pragma once

#include "db/FbConnection.h"

#include <QString>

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

} // namespace recodex::testing
