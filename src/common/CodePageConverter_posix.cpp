// POSIX: Qt's codecs, which Qt builds on ICU here.
#include "common/CodePageConverter.h"

#include "common/Error.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace recodex {

namespace {

// Gives access to the pending-byte count of a stateful decoder.
class StreamDecoder : public QStringDecoder {
public:
    using QStringDecoder::QStringDecoder;
    qsizetype pendingBytes() const { return state.remainingChars; }
};

} // namespace

// Built in place and never moved: Qt's ICU decoder hands ICU the address of
// its state for error reports, so a moved decoder would report no errors.
struct CodePageDecoder::State {
    State(const char* name, QStringConverter::Flags flags) : decoder(name, flags) {}
    StreamDecoder decoder;
};

CodePageDecoder::CodePageDecoder(int codePage, const QByteArray& name, Input input)
    : d_(std::make_unique<State>(name.constData(), input == Input::Whole ? QStringConverter::Flag::Stateless
                                                                         : QStringConverter::Flag::Default))
{
    if (!d_->decoder.isValid())
        throw Error(QStringLiteral("Code page %1 (%2) is not available in this build of Qt")
                        .arg(codePage)
                        .arg(QString::fromLatin1(name)));
}

CodePageDecoder::~CodePageDecoder() = default;
CodePageDecoder::CodePageDecoder(CodePageDecoder&&) noexcept = default;
CodePageDecoder& CodePageDecoder::operator=(CodePageDecoder&&) noexcept = default;

QString CodePageDecoder::decode(QByteArrayView bytes) { return d_->decoder.decode(bytes); }

bool CodePageDecoder::hasError() const { return d_->decoder.hasError(); }

qsizetype CodePageDecoder::pendingBytes() const { return d_->decoder.pendingBytes(); }

QByteArray encodeToCodePage(int, const QByteArray& name, QStringView text)
{
    return QStringEncoder(name.constData()).encode(text);
}

} // namespace recodex
