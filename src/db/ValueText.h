// The exact text of stored values, shared by the fields' AsString and the
// dump's literals so that both always write a value the same way: decimals
// from the stored scaled integer (never through a double), dates with
// four-digit years, times with the engine's 1/10000 s when there are any.
//
// Each routine writes ASCII into a caller's buffer and returns the end;
// kValueTextMax bytes are always enough.
#pragma once

#include "db/FbQuery.h"

#include <QtGlobal>

namespace recodex {

inline constexpr int kValueTextMax = 48;

// value / 10^scale with all scale decimals: 12345678901234.5678, -0.0500.
char* FormatScaled(char* out, qint64 value, int scale);
// yyyy-mm-dd (a year past 9999 with all its digits).
char* FormatSqlDate(char* out, const TSQLTimeStamp& ts);
// hh:mm:ss, followed by .ffff when the fraction is not zero.
char* FormatSqlTime(char* out, const TSQLTimeStamp& ts);

} // namespace recodex
