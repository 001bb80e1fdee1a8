// UTF-8 as bytes: whether a byte sequence is well-formed, one sequence at a
// time, and one code point appended. For the places that must look at
// stored bytes before anything decodes them (the catalog's names, the check).
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace recodex {

// Whether bytes are well-formed UTF-8; `multiByte` tells whether any
// sequence longer than one byte occurs.
bool IsWellFormedUtf8(QByteArrayView bytes, bool* multiByte = nullptr);

// The sequence at `i` of p[0..n): its length, 0 when malformed.
int Utf8Sequence(const unsigned char* p, qsizetype i, qsizetype n, char32_t& codePoint);

void AppendUtf8(QByteArray& out, char32_t codePoint);

} // namespace recodex
