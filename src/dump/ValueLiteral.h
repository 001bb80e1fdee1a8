// SQL literals that read back as the stored value: the text the dump writes
// between the commas of a VALUES list, appended to a line under construction.
//
// Every form here was chosen by reloading it through a UTF8 connection into
// Firebird 3.0 and 5.0 and comparing the value read back through the API:
// - exact decimals from the stored scaled integer (no trip through a double);
// - a double or float as its shortest decimal text only where the engine
//   reads that text back exactly (at most 15 significant digits and a power
//   of ten within 10^-22 to 10^22, the range where one correctly rounded operation
//   suffices); any other value as the exact product CAST(M AS DOUBLE
//   PRECISION) * 2^k / 2^k ..., since the engine's own decimal reading misses
//   the nearest double for many 17-digit values and refuses some near the
//   type's limits;
// - times with their 1/10000 s;
// - bytes as x'..' hex, text holding U+0000 as _UTF8 x'..' (the UTF-8 bytes)
//   unless the caller asks for the NUL to stay in the text;
// - a value longer than one literal as a balanced concatenation whose leaves
//   are cast to BLOB, so no intermediate string exceeds the engine's limits
//   and the engine copies each byte only log2(pieces) times.
// This module formats; it neither reads fields nor knows tables.
#pragma once

#include "catalog/EngineTraits.h"
#include "common/Error.h"
#include "db/FbQuery.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace recodex {

// Limits of the oldest release that reloads the script, through a UTF8
// connection (measured on Firebird 3.0.11 and 5.0.4).
// One text literal: 16,383 characters (65,535 bytes at 4 bytes a character).
inline constexpr qsizetype kMaxLiteralChars = TEngineTraits::OldestReloadTarget().MaxLiteralBytes / 4;
// One x'..' literal: 65,535 bytes of value.
inline constexpr qsizetype kMaxBinaryLiteralBytes = TEngineTraits::OldestReloadTarget().MaxLiteralBytes;
// One statement: 10,485,760 bytes of UTF-8.
inline constexpr qint64 kMaxStatementBytes = TEngineTraits::OldestReloadTarget().MaxStatementBytes;

// A value that has no literal (a double that is not a finite number, an
// array); the dump adds table, column and row.
class ELiteralError : public Error {
public:
    using Error::Error;
};

// How U+0000 inside text is written: as _UTF8 x'..' pieces that any client
// can send (NUL-terminated statement texts cut a raw NUL), or raw, for a
// writer that removes every U+0000 afterwards.
enum class TNulForm { Encoded, Raw };

void appendInteger(QString& out, qint64 value);
// value / 10^scale with all scale decimals: 12345678901234.5678, -0.0500.
void appendScaled(QString& out, qint64 value, int scale);
// Raise ELiteralError for infinities and NaN.
void appendDouble(QString& out, double value);
void appendFloat(QString& out, float value);
// 'yyyy-mm-dd', 'hh:mm:ss[.ffff]', 'yyyy-mm-dd hh:mm:ss[.ffff]'; the fraction
// counts 1/10000 s and is written only when it is not zero.
void appendDate(QString& out, const TSQLTimeStamp& ts);
void appendTime(QString& out, const TSQLTimeStamp& ts);
void appendTimeStamp(QString& out, const TSQLTimeStamp& ts);
// Quoted text ('it''s'), split into pieces of at most kMaxLiteralChars
// characters between characters, never inside a surrogate pair.
void appendText(QString& out, QStringView text, TNulForm nuls);
// x'00FF..' (empty: ''), split into pieces of kMaxBinaryLiteralBytes.
void appendBinary(QString& out, QByteArrayView bytes);

// Bytes of text in UTF-8, the form in which the statement reaches the server.
qint64 utf8Length(QStringView text);

} // namespace recodex
