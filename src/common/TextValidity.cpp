// Finding the first invalid byte of a text; see TextValidity.h.
#include "common/TextValidity.h"

#include "common/CodePageConverter.h"
#include "common/Error.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringConverter>

namespace recodex {

namespace {

constexpr qint64 kBlockBytes = 1 << 16;
// A piece that ends at no safe place (a line longer than this) is cut here
// anyway: a fault at such a cut may then be found a few bytes off.
constexpr qsizetype kLongestPiece = 16 << 20;

enum class Form { AnyBytes, Utf8, Utf16LE, Utf16BE, CodePage };

// A new decoder of an encoding formOf() has accepted.
CodePageDecoder decoderOf(const QByteArray& encoding, CodePageDecoder::Input input = CodePageDecoder::Input::Pieces)
{
    return *decoderForName(encoding, input);
}

// Decodes bytes that should hold whole characters; a character cut by their
// end is a fault like any other.
bool decodesWhole(const QByteArray& encoding, QByteArrayView bytes, QString* text = nullptr)
{
    CodePageDecoder decoder = decoderOf(encoding, CodePageDecoder::Input::Whole);
    const QString decoded = decoder.decode(bytes);
    if (text)
        *text = decoded;
    return !decoder.hasError();
}

// Whether every byte on its own is a character of the encoding.
bool decodesEveryByte(const QByteArray& encoding)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        QString text;
        if (!decodesWhole(encoding, QByteArrayView(&byte, 1), &text) || text.size() != 1)
            return false;
    }
    return true;
}

Form formOf(const QByteArray& encoding)
{
    if (const auto known = QStringConverter::encodingForName(encoding.constData())) {
        switch (*known) {
        case QStringConverter::Utf8: return Form::Utf8;
        case QStringConverter::Utf16LE: return Form::Utf16LE;
        case QStringConverter::Utf16BE: return Form::Utf16BE;
        case QStringConverter::Latin1: return Form::AnyBytes;
        default: break;
        }
    }
    if (!decoderForName(encoding))
        throw Error(QStringLiteral("unknown encoding \"%1\"").arg(QString::fromLatin1(encoding)));
    return decodesEveryByte(encoding) ? Form::AnyBytes : Form::CodePage;
}

// Lines and columns of the text decoded so far.
struct LineCount {
    qint64 line = 1;
    qint64 column = 1;
    bool afterCr = false;
    bool afterHigh = false;

    void Feed(QStringView text)
    {
        for (const QChar c : text) {
            if (c == u'\n' && afterCr) {
                afterCr = false; // CR LF is one line break
                continue;
            }
            afterCr = c == u'\r';
            if (c == u'\r' || c == u'\n') {
                ++line;
                column = 1;
                afterHigh = false;
                continue;
            }
            // A surrogate pair is one character.
            if (!(afterHigh && c.isLowSurrogate()))
                ++column;
            afterHigh = c.isHighSurrogate();
        }
    }
};

class Reader {
public:
    explicit Reader(QIODevice& device) : device_(device) {}
    // The next block; empty at the end.
    QByteArray Next()
    {
        QByteArray block(kBlockBytes, Qt::Uninitialized);
        const qint64 got = device_.read(block.data(), kBlockBytes);
        if (got < 0)
            throw Error(QStringLiteral("cannot read the text: %1").arg(device_.errorString()));
        block.resize(got);
        return block;
    }

private:
    QIODevice& device_;
};

// Where a piece may end so that the next one begins with a character: in
// UTF-8 before the last byte that is not a continuation byte, elsewhere after
// the last line feed (no multi-byte code page uses 0x0A inside a character).
// 0 when there is no such place.
qsizetype safeEnd(const QByteArray& bytes, Form form)
{
    if (form == Form::Utf8) {
        for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 4; --i)
            if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80)
                return i;
        return bytes.size();
    }
    const qsizetype lf = bytes.lastIndexOf('\n');
    return lf < 0 ? 0 : lf + 1;
}

// The first invalid byte of a piece that starts with a character, which a
// whole decode found faulty: the bytes are fed one at a time, and the fault
// lies where the first character that was not completed began.
qsizetype firstBadByte(const QByteArray& piece, const QByteArray& encoding)
{
    CodePageDecoder decoder = decoderOf(encoding);
    qsizetype complete = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QString out = decoder.decode(QByteArrayView(piece).sliced(i, 1));
        if (decoder.hasError())
            return complete;
        if (!out.isEmpty())
            complete = i + 1;
    }
    return complete; // a sequence cut by the end of the text
}

std::optional<TInvalidText> checkDecoded(QIODevice& device, const QByteArray& encoding, Form form)
{
    Reader reader(device);
    LineCount lines;
    QByteArray pending;
    qint64 offset = 0; // of pending's first byte
    for (;;) {
        const QByteArray block = reader.Next();
        const bool atEnd = block.isEmpty();
        pending += block;
        if (pending.isEmpty())
            return std::nullopt;
        qsizetype end = atEnd ? pending.size() : safeEnd(pending, form);
        if (end == 0) {
            if (pending.size() < kLongestPiece)
                continue;
            end = pending.size();
        }
        const QByteArray piece = pending.first(end);
        QString text;
        if (!decodesWhole(encoding, piece, &text)) {
            const qsizetype bad = firstBadByte(piece, encoding);
            lines.Feed(decoderOf(encoding, CodePageDecoder::Input::Whole).decode(piece.first(bad)));
            return TInvalidText{offset + bad, lines.line, lines.column, static_cast<unsigned char>(piece[bad])};
        }
        lines.Feed(text);
        offset += end;
        pending.remove(0, end);
        if (atEnd)
            return std::nullopt;
    }
}

// UTF-16: an odd last byte, or a surrogate without its partner.
std::optional<TInvalidText> checkUtf16(QIODevice& device, bool littleEndian)
{
    Reader reader(device);
    LineCount lines;
    QByteArray pending;
    qint64 offset = 0; // of pending's first byte
    // A high surrogate waiting for its partner, and where it stands.
    std::optional<TInvalidText> high;
    QChar highUnit;
    for (;;) {
        const QByteArray block = reader.Next();
        const bool atEnd = block.isEmpty();
        pending += block;
        const qsizetype units = pending.size() / 2;
        for (qsizetype k = 0; k < units; ++k) {
            const auto first = static_cast<unsigned char>(pending[2 * k]);
            const auto second = static_cast<unsigned char>(pending[2 * k + 1]);
            const QChar c(littleEndian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second));
            if (high) {
                if (!c.isLowSurrogate())
                    return high;
                const QChar pair[2] = {highUnit, c};
                lines.Feed(QStringView(pair, 2));
                high.reset();
                continue;
            }
            const TInvalidText here{offset + 2 * k, lines.line, lines.column, first};
            if (c.isLowSurrogate())
                return here;
            if (c.isHighSurrogate()) {
                high = here;
                highUnit = c;
                continue;
            }
            lines.Feed(QStringView(&c, 1));
        }
        offset += 2 * units;
        pending.remove(0, 2 * units);
        if (atEnd) {
            if (high)
                return high;
            if (!pending.isEmpty())
                return TInvalidText{offset, lines.line, lines.column, static_cast<unsigned char>(pending[0])};
            return std::nullopt;
        }
    }
}

} // namespace

std::optional<TInvalidText> findInvalidText(QIODevice& device, const QByteArray& encoding)
{
    switch (formOf(encoding)) {
    case Form::AnyBytes: return std::nullopt;
    case Form::Utf16LE: return checkUtf16(device, true);
    case Form::Utf16BE: return checkUtf16(device, false);
    case Form::Utf8: return checkDecoded(device, encoding, Form::Utf8);
    case Form::CodePage: return checkDecoded(device, encoding, Form::CodePage);
    }
    return std::nullopt;
}

std::optional<TInvalidText> findInvalidText(const QByteArray& bytes, const QByteArray& encoding)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return findInvalidText(buffer, encoding);
}

QString describeInvalidText(const TInvalidText& invalid, const QByteArray& encoding)
{
    return QStringLiteral("the byte %1 at line %2, column %3 is not valid %4")
        .arg(QStringLiteral("%1").arg(invalid.byte, 2, 16, QLatin1Char('0')).toUpper())
        .arg(invalid.line)
        .arg(invalid.column)
        .arg(QString::fromLatin1(encoding));
}

} // namespace recodex
