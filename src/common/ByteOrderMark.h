// The one byte-order-mark rule of the system: EF BB BF is UTF-8, FF FE is
// UTF-16 little-endian, FE FF is UTF-16 big-endian, and anything else
// (EF BB followed by another byte included) is no mark. Every reader that
// chooses an encoding by mark asks here: string lists loaded by sniffing, the
// script engine's stream reader and the script runner. It only looks at the
// first bytes; decoding is the caller's.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace recodex {

enum class TByteOrderMark { None, Utf8, Utf16LE, Utf16BE };

struct TMarkFound {
    TByteOrderMark mark = TByteOrderMark::None;
    int length = 0; // bytes the mark takes; 0 without one
};

// How many leading bytes a caller must read to be sure of the answer.
inline constexpr int kLongestByteOrderMark = 3;

TMarkFound sniffByteOrderMark(QByteArrayView head);

// The encoding a mark names, as Qt names it ("UTF-8", "UTF-16LE",
// "UTF-16BE"); without a mark, `otherwise`.
QByteArray markedEncoding(TByteOrderMark mark, const QByteArray& otherwise);

} // namespace recodex
