/*
 * Writes exact ASCII text for stored values into a caller's buffer and returns the end pointer.
 * FormatScaled places a decimal point in a scaled integer without any floating-point step, and the
 * date and time routines build their fields from the zero-padding helper formatDigits.
 */
#include "db/ValueText.h"

#include <algorithm>
#include <charconv>

namespace recodex {

namespace {

// Writes exactly width digits, right to left, padding with leading zeros: 7 with width 2 gives
// "07". Higher digits that do not fit are dropped.
char* formatDigits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

} // namespace

char* FormatScaled(char* out, qint64 value, int scale)
{
    // A scale of zero or below is written as the plain integer, with no point.
    if (scale <= 0)
        return std::to_chars(out, out + 24, value).ptr;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the minimum qint64 representable.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    char digits[24];
    const int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    if (negative)
        *out++ = '-';
    // For example, -500 at scale 4 has 3 digits, so it becomes "-0.", one pad zero and "500",
    // giving "-0.0500".
    if (count <= scale) { // below one: 0.0005
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, scale - count, '0');
        return std::copy(digits, digits + count, out);
    }
    // For example, 12345 at scale 2 gives "123", then ".", then "45".
    out = std::copy(digits, digits + count - scale, out);
    *out++ = '.';
    return std::copy(digits + count - scale, digits + count, out);
}

char* FormatSqlDate(char* out, const TSQLTimeStamp& ts)
{
    out = ts.Year > 9999 ? std::to_chars(out, out + 8, ts.Year).ptr : formatDigits(out, ts.Year, 4);
    *out++ = '-';
    out = formatDigits(out, ts.Month, 2);
    *out++ = '-';
    return formatDigits(out, ts.Day, 2);
}

char* FormatSqlTime(char* out, const TSQLTimeStamp& ts)
{
    out = formatDigits(out, ts.Hour, 2);
    *out++ = ':';
    out = formatDigits(out, ts.Minute, 2);
    *out++ = ':';
    out = formatDigits(out, ts.Second, 2);
    if (ts.Fraction != 0) {
        *out++ = '.';
        // The fraction is four digits wide, so 5 is written as ".0005".
        out = formatDigits(out, ts.Fraction, 4);
    }
    return out;
}

} // namespace recodex
