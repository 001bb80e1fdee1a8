#include "dump/ValueLiteral.h"

#include "db/ValueText.h"

#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace recodex {

namespace {

void appendAscii(QString& out, const char* begin, const char* end)
{
    const qsizetype at = out.size();
    out.resize(at + (end - begin));
    char16_t* o = reinterpret_cast<char16_t*>(out.data()) + at;
    for (const char* p = begin; p != end; ++p)
        *o++ = static_cast<unsigned char>(*p);
}

void appendAscii(QString& out, const char* text) { appendAscii(out, text, text + std::strlen(text)); }

// Whether the engine reads this decimal text back as the nearest double:
// measured exact for every value with at most 15 significant digits D and a
// power of ten k (value = D * 10^k) with |k| <= 22, where D and 10^k are both
// exact doubles and one rounding remains. Outside it, many values come back
// one unit off and some near the limits are refused.
bool readsBackExactly(const char* begin, const char* end)
{
    const char* p = begin;
    if (p != end && *p == '-')
        ++p;
    int digits = 0, afterPoint = 0, trailingZeros = 0;
    bool seenPoint = false, seenNonZero = false;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        if (seenPoint)
            ++afterPoint;
        if (*p == '0') {
            if (seenNonZero)
                ++trailingZeros;
        } else {
            seenNonZero = true;
            digits += trailingZeros + 1;
            trailingZeros = 0;
        }
    }
    if (!seenNonZero)
        return true; // zero
    int exponent = 0;
    if (p != end) {
        ++p;
        if (p != end && *p == '+')
            ++p;
        std::from_chars(p, end, exponent);
    }
    const int k = exponent - afterPoint + trailingZeros;
    return digits <= 15 && k >= -22 && k <= 22;
}

// value = M * 2^e exactly, written as operations the engine performs exactly:
// an integer of at most 53 bits made a double, then multiplied or divided by
// powers of two that are BIGINT literals (each step is exact, down to
// subnormal results, because the final value is representable).
void appendExactBinary(QString& out, double value)
{
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    while (mantissa != 0 && (mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    char buffer[32];
    appendAscii(out, "CAST(");
    if (std::signbit(value))
        out += u'-';
    appendAscii(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, mantissa).ptr);
    appendAscii(out, " AS DOUBLE PRECISION)");
    while (exponent != 0) {
        const int step = std::min(std::abs(exponent), 62);
        appendAscii(out, exponent > 0 ? " * " : " / ");
        appendAscii(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, std::uint64_t(1) << step).ptr);
        exponent += exponent > 0 ? -step : step;
    }
}

void appendZero(QString& out, bool negative)
{
    // "-0" would be the integer 0; a double literal keeps the sign.
    appendAscii(out, negative ? "-0e0" : "0");
}

[[noreturn]] void notFinite(double value)
{
    throw ELiteralError(QStringLiteral("%1 is not a number that SQL can write")
                            .arg(std::isnan(value) ? QStringLiteral("NaN")
                                 : value > 0       ? QStringLiteral("Infinity")
                                                   : QStringLiteral("-Infinity")));
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHex(QString& out, const unsigned char* bytes, qsizetype size)
{
    const qsizetype at = out.size();
    out.resize(at + 2 * size);
    char16_t* o = reinterpret_cast<char16_t*>(out.data()) + at;
    for (qsizetype i = 0; i < size; ++i) {
        *o++ = static_cast<char16_t>(kHexDigits[bytes[i] >> 4]);
        *o++ = static_cast<char16_t>(kHexDigits[bytes[i] & 15]);
    }
}

bool holdsNul(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() == 0)
            return true;
    return false;
}

void appendQuoted(QString& out, QStringView text)
{
    out += u'\'';
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\'') {
            out += text.sliced(from, i + 1 - from);
            out += u'\'';
            from = i + 1;
        }
    }
    out += text.sliced(from);
    out += u'\'';
}

// One piece of a text value: a quoted literal, or the hex of its UTF-8 under
// the UTF8 introducer when it holds a NUL that must survive.
void appendTextPiece(QString& out, QStringView piece, TNulForm nuls, bool asBlob)
{
    if (asBlob)
        appendAscii(out, "CAST(");
    if (nuls == TNulForm::Encoded && holdsNul(piece)) {
        const QByteArray utf8 = piece.toUtf8();
        appendAscii(out, "_UTF8 x'");
        appendHex(out, reinterpret_cast<const unsigned char*>(utf8.constData()), utf8.size());
        out += u'\'';
    } else {
        appendQuoted(out, piece);
    }
    if (asBlob)
        appendAscii(out, " AS BLOB SUB_TYPE TEXT)");
}

void appendBinaryPiece(QString& out, QByteArrayView piece, bool asBlob)
{
    if (asBlob)
        appendAscii(out, "CAST(");
    appendAscii(out, "x'");
    appendHex(out, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    out += u'\'';
    if (asBlob)
        appendAscii(out, " AS BLOB SUB_TYPE BINARY)");
}

// (a || b) || (c || d) ...: every leaf with an even index is cast to BLOB, so
// each concatenation has a BLOB operand and yields a BLOB whatever its length.
template <typename Leaf>
void appendTree(QString& out, qsizetype first, qsizetype last, const Leaf& leaf)
{
    if (last - first == 1) {
        leaf(first, first % 2 == 0);
        return;
    }
    const qsizetype middle = first + (last - first) / 2;
    out += u'(';
    appendTree(out, first, middle, leaf);
    appendAscii(out, " || ");
    appendTree(out, middle, last, leaf);
    out += u')';
}

} // namespace

void appendInteger(QString& out, qint64 value)
{
    char buffer[24];
    appendAscii(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void appendScaled(QString& out, qint64 value, int scale)
{
    char buffer[kValueTextMax];
    appendAscii(out, buffer, FormatScaled(buffer, value, scale));
}

void appendDouble(QString& out, double value)
{
    if (!std::isfinite(value))
        notFinite(value);
    if (value == 0) {
        appendZero(out, std::signbit(value));
        return;
    }
    char buffer[64];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    if (readsBackExactly(buffer, end))
        appendAscii(out, buffer, end);
    else
        appendExactBinary(out, value);
}

void appendFloat(QString& out, float value)
{
    if (!std::isfinite(value))
        notFinite(value);
    if (value == 0) {
        appendZero(out, std::signbit(value));
        return;
    }
    char buffer[64];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    // The engine reads the text as a double and rounds that to a float: the
    // shortest float text is safe only when that second rounding lands on it.
    double asDouble = 0;
    std::from_chars(buffer, end, asDouble);
    if (readsBackExactly(buffer, end) && static_cast<float>(asDouble) == value)
        appendAscii(out, buffer, end);
    else
        appendExactBinary(out, static_cast<double>(value));
}

void appendDate(QString& out, const TSQLTimeStamp& ts)
{
    char buffer[32];
    char* o = buffer;
    *o++ = '\'';
    o = FormatSqlDate(o, ts);
    *o++ = '\'';
    appendAscii(out, buffer, o);
}

void appendTime(QString& out, const TSQLTimeStamp& ts)
{
    char buffer[32];
    char* o = buffer;
    *o++ = '\'';
    o = FormatSqlTime(o, ts);
    *o++ = '\'';
    appendAscii(out, buffer, o);
}

void appendTimeStamp(QString& out, const TSQLTimeStamp& ts)
{
    char buffer[48];
    char* o = buffer;
    *o++ = '\'';
    o = FormatSqlDate(o, ts);
    *o++ = ' ';
    o = FormatSqlTime(o, ts);
    *o++ = '\'';
    appendAscii(out, buffer, o);
}

void appendText(QString& out, QStringView text, TNulForm nuls)
{
    if (text.size() <= kMaxLiteralChars) {
        appendTextPiece(out, text, nuls, false);
        return;
    }
    // Piece boundaries, each piece at most kMaxLiteralChars code units and
    // never ending between the halves of a surrogate pair.
    QList<qsizetype> starts;
    for (qsizetype at = 0; at < text.size();) {
        starts << at;
        qsizetype end = std::min(at + kMaxLiteralChars, text.size());
        if (end < text.size() && text[end - 1].isHighSurrogate())
            --end;
        at = end;
    }
    starts << text.size();
    appendTree(out, 0, starts.size() - 1, [&](qsizetype i, bool asBlob) {
        appendTextPiece(out, text.sliced(starts[i], starts[i + 1] - starts[i]), nuls, asBlob);
    });
}

void appendBinary(QString& out, QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        appendAscii(out, "''");
        return;
    }
    const qsizetype pieces = (bytes.size() + kMaxBinaryLiteralBytes - 1) / kMaxBinaryLiteralBytes;
    if (pieces == 1) {
        appendBinaryPiece(out, bytes, false);
        return;
    }
    out.reserve(out.size() + 2 * bytes.size() + 40 * pieces);
    appendTree(out, 0, pieces, [&](qsizetype i, bool asBlob) {
        const qsizetype at = i * kMaxBinaryLiteralBytes;
        appendBinaryPiece(out, bytes.sliced(at, std::min(kMaxBinaryLiteralBytes, bytes.size() - at)), asBlob);
    });
}

qint64 utf8Length(QStringView text)
{
    qint64 bytes = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

} // namespace recodex
