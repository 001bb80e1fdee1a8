// Opening a script file by its mark or a named encoding; see ScriptFile.h.
#include "script/ScriptFile.h"

#include "common/ByteOrderMark.h"
#include "common/CodePage.h"
#include "common/CodePageConverter.h"
#include "common/Error.h"
#include "common/TextValidity.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

namespace recodex {

namespace {

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

// A UTF-8 file without a byte-order mark, read as if it had one, so that the
// engine's mark test picks UTF-8 while the file is still read a block at a
// time.
class Utf8MarkedFile : public QIODevice {
public:
    explicit Utf8MarkedFile(const QString& path) : file_(path) {}

    bool open(OpenMode mode) override
    {
        if (!file_.open(QIODevice::ReadOnly)) {
            setErrorString(file_.errorString());
            return false;
        }
        at_ = 0;
        return QIODevice::open(mode | QIODevice::Unbuffered);
    }
    void close() override
    {
        file_.close();
        QIODevice::close();
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size() + kUtf8Mark.size(); }
    bool seek(qint64 pos) override
    {
        if (!QIODevice::seek(pos) || !file_.seek(std::max<qint64>(0, pos - kUtf8Mark.size())))
            return false;
        at_ = pos;
        return true;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 n = 0;
        while (at_ < kUtf8Mark.size() && n < maxSize)
            data[n++] = kUtf8Mark[at_++];
        if (n == maxSize)
            return n;
        const qint64 got = file_.read(data + n, maxSize - n);
        if (got < 0) {
            setErrorString(file_.errorString());
            return n > 0 ? n : -1;
        }
        at_ += got;
        return n + got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    qint64 at_ = 0;
};

// Whether the file begins with a byte-order mark; a file that cannot be read
// has none here, and its open fails later with the reason.
bool startsWithMark(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return sniffByteOrderMark(file.read(kLongestByteOrderMark)).mark != TByteOrderMark::None;
}

// Copies the file through the decoder into a temporary UTF-8 file with a mark.
template <class Decoder>
std::unique_ptr<QTemporaryFile> transcodeToUtf8(const QString& path, Decoder& decoder)
{
    const auto cannotRead = [&path](const QString& reason) {
        return EScriptFile(EScriptFile::CannotRead, QStringLiteral("cannot read %1: %2").arg(path, reason));
    };
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw cannotRead(in.errorString());
    auto out = std::make_unique<QTemporaryFile>();
    if (!out->open())
        throw cannotRead(out->errorString());
    out->write(kUtf8Mark);
    QStringEncoder encoder(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            throw cannotRead(in.errorString());
        const QString text = decoder.decode(block);
        if (out->write(encoder.encode(text)) < 0)
            throw cannotRead(out->errorString());
    }
    if (!out->flush())
        throw cannotRead(out->errorString());
    return out;
}

// Refuses a file whose text is not valid in the encoding it will be read in:
// its mark's, else the one named, else the ANSI code page's. A file that
// cannot be read is left to the open that follows, which names the reason.
void checkText(const QString& path, const QString& encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const TMarkFound found = sniffByteOrderMark(file.read(kLongestByteOrderMark));
    const QByteArray name = markedEncoding(found.mark,
                                           encoding.isEmpty() ? AnsiCodec::system().qtName() : encoding.toUtf8());
    if (!file.seek(found.length))
        return;
    std::optional<TInvalidText> invalid;
    try {
        invalid = findInvalidText(file, name);
    } catch (const Error& e) {
        throw EScriptFile(EScriptFile::CannotRead, QStringLiteral("cannot read %1: %2").arg(path, e.message()));
    }
    if (invalid)
        throw EScriptFile(EScriptFile::InvalidText,
                          QStringLiteral("%1: %2").arg(path, describeInvalidText(*invalid, name)));
}

} // namespace

TScriptFile::~TScriptFile() = default;

std::unique_ptr<TScriptFile> TScriptFile::Open(const QString& path, const QString& encoding)
{
    std::unique_ptr<TScriptFile> file(new TScriptFile);
    const bool marked = startsWithMark(path);
    // The name is used only for a file without a mark.
    if (!encoding.isEmpty() && !marked && !decoderForName(encoding.toUtf8()))
        throw EScriptFile(EScriptFile::UnknownEncoding, QStringLiteral("unknown encoding \"%1\"").arg(encoding));
    checkText(path, encoding);
    if (!encoding.isEmpty() && !marked) {
        const QByteArray name = encoding.toUtf8();
        if (QStringConverter::encodingForName(name.constData()) == QStringConverter::Utf8) {
            file->device_ = std::make_unique<Utf8MarkedFile>(path);
        } else {
            // Known: checked above.
            CodePageDecoder decoder = *decoderForName(name);
            std::unique_ptr<QTemporaryFile> copy = transcodeToUtf8(path, decoder);
            file->device_ = std::make_unique<QFile>(copy->fileName());
            file->copy_ = std::move(copy);
        }
    } else {
        file->device_ = std::make_unique<QFile>(path);
    }
    if (!file->device_->open(QIODevice::ReadOnly))
        throw EScriptFile(EScriptFile::CannotOpen,
                          QStringLiteral("cannot open %1: %2").arg(path, file->device_->errorString()));
    return file;
}

} // namespace recodex
