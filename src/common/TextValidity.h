// Whether bytes are valid text in an encoding, and where the first byte is
// that is not: its line and column as an editor shows them, so that a user
// can find it. A script is checked whole before its first statement runs,
// read a block at a time, so that a file of any size is checked in the same
// memory. Decoding is the platform's (CodePageDecoder); what is
// done here is cutting the stream into pieces that end between characters,
// so that each piece is decoded on its own and a fault is found in the piece
// that holds it, and counting lines.
//
// Single-byte code pages (the Windows ANSI ones, ISO-8859-x) give a
// character for every byte, so any bytes are valid in them; multi-byte code
// pages, UTF-8 and UTF-16 (an unpaired surrogate, an odd last byte) are not.
// It neither converts nor keeps the text.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

namespace recodex {

// The first byte that is not valid text.
struct TInvalidText {
    qint64 offset = 0; // from where the check began, 0-based
    qint64 line = 1;   // 1-based
    qint64 column = 1; // 1-based, in characters
    unsigned char byte = 0;
};

// Reads the device from its current position to its end; the encoding is a
// name Qt knows ("UTF-8", "UTF-16LE", "windows-1251", "Shift_JIS" ...).
// Raises recodex::Error for an unknown name or a read that fails.
std::optional<TInvalidText> findInvalidText(QIODevice& device, const QByteArray& encoding);
std::optional<TInvalidText> findInvalidText(const QByteArray& bytes, const QByteArray& encoding);

// "the byte E9 at line 3, column 12 is not valid UTF-8"
QString describeInvalidText(const TInvalidText& invalid, const QByteArray& encoding);

} // namespace recodex
