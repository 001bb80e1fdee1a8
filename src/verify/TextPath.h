// The road one stored text value takes through the conversion, followed byte
// by byte so that the check can say beforehand which values will not come
// through: the declared character set (the database's own), the settings'
// Charset that step 2 reads it through (the engine transliterates between the
// two), the ANSI code page that widens what arrives, and at the end UTF8 for
// a converted column, or the column's own character set for one the
// conversion leaves as it is (CHAR columns, text BLOBs).
//
// The single-byte character sets are taken from the engine itself (each byte
// cast and read back through a UTF8 connection), because the engine's tables
// are the ones the conversion meets, and they differ from the code pages'
// own in places (WIN1252 maps 0x81 to U+0000). Multi-byte character sets
// other than UTF8 are not followed.
#pragma once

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
    bool Defined(unsigned char byte) const
    {
        return toUnicode_[byte] > 0 || (toUnicode_[byte] == 0 && byte == 0);
    }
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
    kFaultUndefinedInSource = 1u << 0,   // a byte (or sequence) its declared character set does not define
    kFaultNotInConnection = 1u << 1,     // a character the settings' Charset cannot hold: step 2 stops
    kFaultInvalidInAnsi = 1u << 2,       // bytes the ANSI code page does not define
    kFaultLooksUtf8 = 1u << 3,           // UTF-8 bytes in an 8-bit column: converting would encode them twice
    kFaultNulCharacter = 1u << 4,        // U+0000 reaches the data script
    kFaultNotInTarget = 1u << 5,         // the restore cannot write a character into the column
    kFaultTooLongForTarget = 1u << 6,    // as UTF-8 the value no longer fits its NONE column
};

// Whether bytes are well-formed UTF-8; `multiByte` tells whether any
// sequence longer than one byte occurs.
bool IsWellFormedUtf8(QByteArrayView bytes, bool* multiByte = nullptr);

class TTextPath {
public:
    // The tables must outlive the path. `converted`: the column becomes UTF8;
    // otherwise `targetBytes` is the byte length of a NONE column (0: no limit).
    TTextPath(const TCharsetTable& source, const TCharsetTable& connection, const AnsiCodec& ansi, bool converted,
              int targetBytes);

    // The faults of one stored value (its raw bytes, as a NONE connection reads them).
    unsigned Follow(QByteArrayView raw) const;

    // Whether the engine transliterates between the declared set and the
    // connection's (it does unless one is NONE or both are the same).
    bool Transliterates() const noexcept { return transliterates_; }
    // Whether the road can be followed at all (not through an Other set).
    bool Followable() const noexcept { return followable_; }

private:
    const TCharsetTable& source_;
    const TCharsetTable& connection_;
    const AnsiCodec& ansi_;
    bool converted_;
    int targetBytes_;
    bool transliterates_;
    bool followable_;
    std::array<bool, 256> ansiDefined_{};
};

} // namespace recodex
