// The rows of a SELECT as isql prints them, so that the checks a script makes
// can be read: isql's plain layout (a heading, a line of "=", one line per
// row in columns as wide as isql makes them, text BLOBs after their row) or
// SET LIST's (one "NAME value" line per column, a blank line between rows),
// with SET HEADING, SET BLOB, SET MAXROWS and SET WIDTH applied. Text goes out
// as UTF-8.
#pragma once

#include <QtGlobal>

namespace recodex {

class TFbQuery;
struct TIsqlSession;

// Reads the open query to its end (or the session's row limit) and writes
// its rows to the session's output; returns how many rows it wrote.
qint64 printIsqlRows(TFbQuery& query, TIsqlSession& session);

} // namespace recodex
