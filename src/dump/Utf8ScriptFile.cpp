/*
 * Shows a file as UTF-8 bytes behind exactly one byte-order mark: the mark, then the file from
 * bodyStart_ on. open scans the whole file once to set size_ and textLength_, then rewinds. Reads
 * drain pending_, which starts as the mark and is refilled from the file in 256 KiB blocks by
 * Produce. A backward seek rewinds and reads forward again, so its cost grows with the target
 * position.
 */
#include "dump/Utf8ScriptFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace recodex {

namespace {

constexpr qint64 kBlockBytes = 256 * 1024;
const QByteArray kMark = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

TUtf8ScriptFile::TUtf8ScriptFile(const QString& path) : file_(path) {}

TUtf8ScriptFile::~TUtf8ScriptFile() { TUtf8ScriptFile::close(); }

bool TUtf8ScriptFile::open(OpenMode mode)
{
    // Any request including writing is refused.
    if ((mode & WriteOnly) != 0) {
        setErrorString(QStringLiteral("The script is read-only"));
        return false;
    }
    if (!file_.open(QIODevice::ReadOnly)) {
        setErrorString(file_.errorString());
        return false;
    }
    // When the first three bytes are not a mark, Rewind seeks back to 0.
    bodyStart_ = file_.read(3) == kMark ? 3 : 0;
    if (!Scan()) {
        setErrorString(file_.errorString());
        file_.close();
        return false;
    }
    // Scan leaves the file at its end; this puts the mark first again.
    Rewind();
    // Unbuffered, so every read reaches readData and at_ keeps step with the reported position.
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
    ended_ = false;
    file_.seek(bodyStart_);
}

bool TUtf8ScriptFile::Produce()
{
    pendingAt_ = 0;
    if (ended_) {
        pending_.clear();
        return false;
    }
    pending_ = file_.read(kBlockBytes);
    if (pending_.isEmpty()) {
        if (file_.error() != QFileDevice::NoError)
            setErrorString(file_.errorString());
        ended_ = true;
        return false;
    }
    return true;
}

bool TUtf8ScriptFile::Scan()
{
    // The mark this loads is replaced by the first Produce, so it is neither decoded nor counted.
    Rewind();
    // As the engine's reader decodes: a mark inside the text is a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    qint64 bytes = 0;
    textLength_ = 0;
    while (Produce()) {
        bytes += pending_.size();
        // The decoder keeps state across blocks, so a character split between two blocks is
        // counted once.
        textLength_ += QString(decoder.decode(pending_)).size();
    }
    if (file_.error() != QFileDevice::NoError)
        return false;
    // Three mark bytes plus the body.
    size_ = kMark.size() + bytes;
    return true;
}

bool TUtf8ScriptFile::seek(qint64 pos)
{
    if (pos < 0 || pos > size_ || !QIODevice::seek(pos))
        return false;
    // Only a backward seek rewinds; a forward one continues from at_.
    if (pos < at_)
        Rewind();
    char scratch[4096];
    while (at_ < pos) {
        // Reads and discards through readData, which advances at_.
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
        // A refill happens only once pending_ is fully read.
        if (pendingAt_ == pending_.size() && !Produce())
            break;
        const qint64 take = std::min<qint64>(maxSize - n, pending_.size() - pendingAt_);
        std::memcpy(data + n, pending_.constData() + pendingAt_, static_cast<size_t>(take));
        pendingAt_ += take;
        n += take;
    }
    at_ += n;
    // At a clean end this returns 0; -1 only when nothing came and the file reports an error.
    if (n == 0 && file_.error() != QFileDevice::NoError)
        return -1;
    return n;
}

} // namespace recodex
