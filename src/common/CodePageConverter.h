// Conversions between one code page and Unicode through the platform's own
// converter: Qt's ICU codecs on POSIX, MultiByteToWideChar and
// WideCharToMultiByte on Windows, whose Qt is built without ICU (its
// QStringDecoder knows the UTF encodings and Latin-1 only). One
// implementation per platform (CodePageConverter_posix.cpp, _win.cpp).
// AnsiCodec (CodePage.h) builds its tables and multi-byte conversions on it;
// whoever decodes a stream in a code page uses CodePageDecoder directly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

namespace recodex {

// A code page's number for a name such as "windows-1251", "cp1251",
// "Shift_JIS", "GBK", "Big5", "EUC-KR", "ISO-8859-2", "KOI8-R" or "IBM866"
// (ASCII case ignored); 0 for a name it does not know.
int codePageForName(QByteArrayView name);

// Decodes the bytes of one code page, piece by piece: a character cut at the
// end of a piece is completed by the next one. `name` is the code page's name
// for Qt's codecs ("windows-1252", "windows-31j"), which POSIX converts by;
// Windows converts by the number.
class CodePageDecoder {
public:
    // Throws recodex::Error when the platform cannot convert the code page.
    CodePageDecoder(int codePage, const QByteArray& name);
    ~CodePageDecoder();
    CodePageDecoder(CodePageDecoder&&) noexcept;
    CodePageDecoder& operator=(CodePageDecoder&&) noexcept;

    QString decode(QByteArrayView bytes);
    // Whether any byte so far was no character of the code page (undefined,
    // or a malformed sequence); such bytes decode as U+FFFD or as the
    // platform's substitute.
    bool hasError() const;
    // Bytes the last piece ended with that begin a character not yet complete.
    qsizetype pendingBytes() const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

// `text` in the code page (named as for CodePageDecoder). A character the code
// page lacks becomes some substitute; callers that care compare the round trip.
QByteArray encodeToCodePage(int codePage, const QByteArray& name, QStringView text);

} // namespace recodex
