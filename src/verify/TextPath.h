// The road one stored text value takes through the conversion, followed byte
// by byte so that the check can say beforehand which values will not come
// through: step 2 reads the bytes through the code page of the column's
// declared character set (NONE text through the code page NONE text is read
// in), and step 5 writes the text into UTF8 (a converted column), back into
// the column's own character set (a CHAR column or text BLOB the conversion
// leaves as it is), or, for such a column of character set NONE, as the bytes
// it held.
//
// The way back into a kept single-byte column is taken from the engine's own
// table (each byte cast and read back through a UTF8 connection), because the
// engine's tables are the ones the restore meets, and they differ from the
// code pages' own in places (WIN1252 maps 0x81 to U+0000). The way back into
// a kept multi-byte set other than UTF8 is not followed.
#pragma once

#include "common/Utf8Text.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>

namespace recodex {

class AnsiCodec;
class TFbConnection;

class TCharsetTable {
public:
    enum class TKind { None, Octets, SingleByte, Utf8, Other };

    // NONE, OCTETS, UTF8 and UNICODE_FSS by name, any other multi-byte set as Other.
    static TCharsetTable Named(const QString& name, int bytesPerCharacter);
    // A single-byte set from its table: code point of each byte, -1 where the
    // engine refuses the byte.
    static TCharsetTable SingleByte(const QString& name, const std::array<int, 256>& toUnicode);
    // A character set as the engine of this UTF8 connection maps it. Raises
    // recodex::Error for a name that is not a plain identifier.
    static TCharsetTable FromEngine(TFbConnection& utf8Connection, const QString& name, int bytesPerCharacter);

    TKind Kind() const noexcept { return kind_; }
    const QString& Name() const noexcept { return name_; }
    // Single-byte sets: the byte's code point, or -1 when the engine refuses it.
    int ToUnicode(unsigned char byte) const { return toUnicode_[byte]; }
    // Whether the set gives the byte a meaning: the engine neither refuses it
    // nor turns a byte other than 0 into U+0000.
    bool Defined(unsigned char byte) const { return toUnicode_[byte] > 0 || (toUnicode_[byte] == 0 && byte == 0); }
    // The byte that holds the code point, or -1.
    int FromUnicode(char32_t codePoint) const;

private:
    TKind kind_ = TKind::Other;
    QString name_;
    std::array<int, 256> toUnicode_{};
    std::shared_ptr<const std::array<std::pair<char32_t, unsigned char>, 256>> sortedReverse_;
};

// What can go wrong with one value; several may hold at once.
enum TTextFault : unsigned {
    kFaultUndefinedInSource = 1u << 0, // bytes the code page step 2 reads them through does not define
    kFaultLooksUtf8 = 1u << 3,         // UTF-8 bytes in an 8-bit column: converting would encode them twice
    kFaultNulCharacter = 1u << 4,      // U+0000 reaches the data script
    kFaultNotInTarget = 1u << 5,       // the restore cannot write a character into the column
};

// What becomes of a column's text.
enum class TTextFate {
    Converted,    // declared UTF8: step 5 writes the text as UTF-8
    KeptInItsSet, // left in its character set: the engine writes the text back into it
    KeptAsBytes,  // left NONE: step 5 writes back the bytes it held
};

class TTextPath {
public:
    // `declared`: the column's character set (the engine's table for a kept
    // single-byte set; it must outlive the path); `reader`: the code page
    // step 2 reads the bytes through, null for bytes (OCTETS).
    TTextPath(const TCharsetTable& declared, const AnsiCodec* reader, TTextFate fate);

    // The faults of one stored value (its raw bytes, as a NONE connection reads them).
    unsigned Follow(QByteArrayView raw) const;
    // The text step 2 reads from the bytes.
    QString Read(QByteArrayView raw) const;

    // Whether the road can be followed to its end (not back into a kept
    // multi-byte set other than UTF8).
    bool Followable() const noexcept { return followable_; }
    // Whether a byte the reader does not define is lost (a multi-byte code
    // page makes it U+FFFD) rather than carried as a control character.
    bool LosesUndefined() const;

private:
    const TCharsetTable& declared_;
    const AnsiCodec* reader_;
    TTextFate fate_;
    bool followable_;
    std::array<bool, 256> readerDefined_{};
};

} // namespace recodex
