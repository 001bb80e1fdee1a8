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
#include <optional>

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
    // How the bytes come: in pieces, where a character cut by the end of one
    // is completed by the next; or whole, where a character cut by the end of
    // the bytes is invalid like any other (U+FFFD, and hasError()).
    enum class Input { Pieces, Whole };
    // Throws recodex::Error when the platform cannot convert the code page.
    CodePageDecoder(int codePage, const QByteArray& name, Input input = Input::Pieces);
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

// A decoder for an encoding named as Qt names it ("UTF-8", "UTF-16LE",
// "windows-1251", "Shift_JIS", "ISO-8859-2" ...), or none where this
// platform cannot convert it.
std::optional<CodePageDecoder> decoderForName(QByteArrayView name,
                                              CodePageDecoder::Input input = CodePageDecoder::Input::Pieces);

// `text` in the code page (named as for CodePageDecoder). A character the code
// page lacks becomes some substitute; callers that care compare the round trip.
QByteArray encodeToCodePage(int codePage, const QByteArray& name, QStringView text);

} // namespace recodex
