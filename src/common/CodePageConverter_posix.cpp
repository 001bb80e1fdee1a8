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

struct CodePageDecoder::State {
    StreamDecoder decoder;
};

CodePageDecoder::CodePageDecoder(int codePage, const QByteArray& name)
    : d_(std::make_unique<State>(State{StreamDecoder(name.constData())}))
{
    if (!d_->decoder.isValid())
        throw Error(QStringLiteral("Code page %1 (%2) is not available in this build of Qt")
                        .arg(codePage)
                        .arg(QString::fromLatin1(name)));
}

CodePageDecoder::~CodePageDecoder() = default;
CodePageDecoder::CodePageDecoder(CodePageDecoder&&) noexcept = default;
CodePageDecoder& CodePageDecoder::operator=(CodePageDecoder&&) noexcept = default;

QString CodePageDecoder::decode(QByteArrayView bytes)
{
    return d_->decoder.decode(bytes);
}

bool CodePageDecoder::hasError() const
{
    return d_->decoder.hasError();
}

qsizetype CodePageDecoder::pendingBytes() const
{
    return d_->decoder.pendingBytes();
}

QByteArray encodeToCodePage(int, const QByteArray& name, QStringView text)
{
    return QStringEncoder(name.constData()).encode(text);
}

} // namespace recodex
