// Windows: the system's own conversions (MultiByteToWideChar and
// WideCharToMultiByte), which are what "as Windows does it" means. The
// encodings Qt converts without ICU (the UTF ones, Latin-1) go through Qt's
// codecs. The system converts whole
// characters only, so the decoder keeps a lead byte cut by the end of a piece
// for the next one; every Windows code page this program meets is a single-
// or double-byte one.
#include "common/CodePageConverter.h"

#include "common/Error.h"

#include <QStringDecoder>

#include <windows.h>

namespace recodex {

namespace {

constexpr UINT kUtf8 = 65001;

// Gives access to the pending-byte count of one of Qt's own stateful decoders.
class QtStreamDecoder : public QStringDecoder {
public:
    QtStreamDecoder(QStringConverter::Encoding encoding, Flags flags) : QStringDecoder(encoding, flags) {}
    qsizetype pendingBytes() const { return state.remainingChars; }
};

QString convert(UINT codePage, QByteArrayView bytes, DWORD flags, bool* ok)
{
    *ok = true;
    if (bytes.isEmpty())
        return QString();
    const int length = ::MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0) {
        *ok = false;
        return QString();
    }
    QString text(length, Qt::Uninitialized);
    ::MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), reinterpret_cast<wchar_t*>(text.data()),
                          length);
    return text;
}

} // namespace

struct CodePageDecoder::State {
    UINT codePage = 0;
    bool leadBytes[256] = {};
    bool error = false;
    bool whole = false;
    QByteArray pending;
    std::unique_ptr<QtStreamDecoder> qt;

    // Length of the character starting at `at`: 2 for a lead byte, else 1.
    qsizetype characterLength(QByteArrayView bytes, qsizetype at) const
    {
        return leadBytes[static_cast<unsigned char>(bytes[at])] ? 2 : 1;
    }

    // Decodes whole characters. A sequence the code page rejects gives U+FFFD
    // for its first byte and goes on at the next: a lead byte followed by no
    // trail byte must not swallow the character after it.
    QString decodeWhole(QByteArrayView bytes)
    {
        bool ok = false;
        QString text = convert(codePage, bytes, MB_ERR_INVALID_CHARS, &ok);
        if (ok)
            return text;
        text.clear();
        for (qsizetype i = 0; i < bytes.size();) {
            const qsizetype length = characterLength(bytes, i);
            const QString one = convert(codePage, bytes.sliced(i, length), MB_ERR_INVALID_CHARS, &ok);
            if (ok) {
                text += one;
                i += length;
            } else {
                error = true;
                text += QChar::ReplacementCharacter;
                ++i;
            }
        }
        return text;
    }
};

CodePageDecoder::CodePageDecoder(int codePage, const QByteArray& name, Input input) : d_(std::make_unique<State>())
{
    d_->codePage = static_cast<UINT>(codePage);
    d_->whole = input == Input::Whole;
    const auto builtIn = QStringConverter::encodingForName(name.constData());
    if (d_->codePage == kUtf8 || (builtIn && *builtIn != QStringConverter::System)) {
        d_->qt = std::make_unique<QtStreamDecoder>(builtIn ? *builtIn : QStringConverter::Utf8,
                                                   d_->whole ? QStringConverter::Flag::Stateless
                                                             : QStringConverter::Flag::Default);
        return;
    }
    CPINFO info{};
    if (codePage <= 0 || !::IsValidCodePage(d_->codePage) || !::GetCPInfo(d_->codePage, &info))
        throw Error(QStringLiteral("Code page %1 is not available on this system").arg(codePage));
    if (info.MaxCharSize > 2)
        throw Error(QStringLiteral("Code page %1 has characters of more than two bytes").arg(codePage));
    for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range] != 0; range += 2)
        for (int b = info.LeadByte[range]; b <= info.LeadByte[range + 1]; ++b)
            d_->leadBytes[b] = true;
}

CodePageDecoder::~CodePageDecoder() = default;
CodePageDecoder::CodePageDecoder(CodePageDecoder&&) noexcept = default;
CodePageDecoder& CodePageDecoder::operator=(CodePageDecoder&&) noexcept = default;

QString CodePageDecoder::decode(QByteArrayView bytes)
{
    if (d_->qt)
        return d_->qt->decode(bytes);
    QByteArray joined;
    if (!d_->pending.isEmpty()) {
        joined = d_->pending + bytes.toByteArray();
        d_->pending.clear();
        bytes = joined;
    }
    // Where the last whole character ends: a lead byte may also stand in a
    // trail byte's place, so only a walk from a character's start can tell.
    qsizetype end = 0;
    while (end < bytes.size()) {
        const qsizetype length = d_->characterLength(bytes, end);
        if (end + length > bytes.size())
            break;
        end += length;
    }
    QString text = d_->decodeWhole(bytes.first(end));
    if (end < bytes.size()) {
        if (d_->whole) {
            d_->error = true;
            text += QChar::ReplacementCharacter;
        } else {
            d_->pending = bytes.sliced(end).toByteArray();
        }
    }
    return text;
}

bool CodePageDecoder::hasError() const { return d_->qt ? d_->qt->hasError() : d_->error; }

qsizetype CodePageDecoder::pendingBytes() const { return d_->qt ? d_->qt->pendingBytes() : d_->pending.size(); }

QByteArray encodeToCodePage(int codePage, const QByteArray&, QStringView text)
{
    if (codePage == int(kUtf8))
        return text.toUtf8();
    if (text.isEmpty())
        return QByteArray();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    // No best fit ("Ā" as "A"): a character the code page lacks is lost, and
    // the caller must see that.
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int length = ::WideCharToMultiByte(UINT(codePage), flags, wide, int(text.size()), nullptr, 0, nullptr,
                                             nullptr);
    if (length <= 0)
        throw Error(QStringLiteral("Cannot convert text to code page %1").arg(codePage));
    QByteArray bytes(length, Qt::Uninitialized);
    ::WideCharToMultiByte(UINT(codePage), flags, wide, int(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

} // namespace recodex
