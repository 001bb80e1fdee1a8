#include "dump/Utf8ScriptFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace recodex {

namespace {

constexpr qint64 kBlockBytes = 256 * 1024;
const QByteArray kMark = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

TUtf8ScriptFile::TUtf8ScriptFile(const QString& path) : file_(path)
{
}

TUtf8ScriptFile::~TUtf8ScriptFile()
{
    TUtf8ScriptFile::close();
}

bool TUtf8ScriptFile::open(OpenMode mode)
{
    if ((mode & WriteOnly) != 0) {
        setErrorString(QStringLiteral("The script is read-only"));
        return false;
    }
    if (!file_.open(QIODevice::ReadOnly)) {
        setErrorString(file_.errorString());
        return false;
    }
    bodyStart_ = file_.read(3) == kMark ? 3 : 0;
    if (!Scan()) {
        setErrorString(file_.errorString());
        file_.close();
        return false;
    }
    Rewind();
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void TUtf8ScriptFile::close()
{
    if (isOpen())
        QIODevice::close();
    file_.close();
}

void TUtf8ScriptFile::Rewind()
{
    at_ = 0;
    pending_ = kMark;
    pendingAt_ = 0;
    afterCr_ = false;
    lastWasBreak_ = true;
    ended_ = false;
    file_.seek(bodyStart_);
}

bool TUtf8ScriptFile::Produce()
{
    pending_.clear();
    pendingAt_ = 0;
    if (ended_)
        return false;
    block_.resize(kBlockBytes);
    const qint64 got = file_.read(block_.data(), kBlockBytes);
    if (got < 0) {
        setErrorString(file_.errorString());
        ended_ = true;
        return false;
    }
    if (got == 0) {
        ended_ = true;
        // A last line without its line break gets one, as joined lines end.
        if (!lastWasBreak_)
            pending_ = QByteArrayLiteral("\r\n");
        return !pending_.isEmpty();
    }
    pending_.reserve(got + got / 8 + 2);
    const char* p = block_.constData();
    const char* const end = p + got;
    while (p < end) {
        const char* run = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        if (p > run) {
            pending_.append(run, p - run);
            afterCr_ = false;
            lastWasBreak_ = false;
        }
        if (p == end)
            break;
        // CR LF, a lone CR and a lone LF each end a line: one CR LF for each.
        if (*p == '\r') {
            pending_.append("\r\n", 2);
            afterCr_ = true;
        } else if (afterCr_) {
            afterCr_ = false;
        } else {
            pending_.append("\r\n", 2);
        }
        lastWasBreak_ = true;
        ++p;
    }
    return true;
}

bool TUtf8ScriptFile::Scan()
{
    Rewind();
    // As the engine's reader decodes: a mark inside the text is a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    qint64 bytes = 0;
    textLength_ = 0;
    while (Produce()) {
        bytes += pending_.size();
        textLength_ += QString(decoder.decode(pending_)).size();
    }
    if (file_.error() != QFileDevice::NoError)
        return false;
    size_ = kMark.size() + bytes;
    return true;
}

bool TUtf8ScriptFile::seek(qint64 pos)
{
    if (pos < 0 || pos > size_ || !QIODevice::seek(pos))
        return false;
    if (pos < at_)
        Rewind();
    char scratch[4096];
    while (at_ < pos) {
        const qint64 got = readData(scratch, std::min<qint64>(sizeof scratch, pos - at_));
        if (got <= 0)
            return false;
    }
    return true;
}

qint64 TUtf8ScriptFile::readData(char* data, qint64 maxSize)
{
    qint64 n = 0;
    while (n < maxSize) {
        if (pendingAt_ == pending_.size() && !Produce())
            break;
        const qint64 take = std::min<qint64>(maxSize - n, pending_.size() - pendingAt_);
        std::memcpy(data + n, pending_.constData() + pendingAt_, static_cast<size_t>(take));
        pendingAt_ += take;
        n += take;
    }
    at_ += n;
    if (n == 0 && file_.error() != QFileDevice::NoError)
        return -1;
    return n;
}

} // namespace recodex
