/*
 * Checks, decodes and encodes UTF-8 byte by byte, without Qt's codecs. Utf8Sequence decodes one
 * sequence and returns 0 for overlong forms, surrogates and values above U+10FFFF.
 * IsWellFormedUtf8 walks a whole buffer with it, stepping over ASCII bytes itself. AppendUtf8
 * writes one code point as one to four bytes.
 */
#include "common/Utf8Text.h"

namespace recodex {

int Utf8Sequence(const unsigned char* p, qsizetype i, qsizetype n, char32_t& codePoint)
{
    // p[i] is read before any bound check, so the caller must pass i < n.
    const unsigned char lead = p[i];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    // Leads 0x80 to 0xC1 and 0xF5 to 0xFF start no valid sequence and fall to the last branch; C0
    // and C1 could only make overlong two-byte forms. Example: C3 A9 starts at 0x03, then (0x03 <<
    // 6) | 0x29 = 0xE9, with length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > n)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = p[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Overlong forms fall below min: E0 80 80 decodes to 0, which is under 0x800, and is rejected.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsWellFormedUtf8(QByteArrayView bytes, bool* multiByte)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    bool multi = false;
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int length = Utf8Sequence(p, i, n, cp);
        if (length == 0)
            return false;
        multi = true;
        i += length;
    }
    // On false the flag is never written; an empty buffer is well-formed and has no multi-byte
    // sequence.
    if (multiByte)
        *multiByte = multi;
    return true;
}

} // namespace recodex
