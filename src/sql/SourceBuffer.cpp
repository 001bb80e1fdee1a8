// The lexer's source buffer; see SourceBuffer.h.
#include "sql/SourceBuffer.h"

#include "common/CodePage.h"
#include "common/Error.h"

#include <QIODevice>

#include <algorithm>
#include <limits>

namespace recodex {

namespace {

// Gives access to the pending-byte count of a stateful decoder, so that the
// end of a stream can tell a sequence cut by the end of the data.
class BlockDecoder : public QStringDecoder {
public:
    using QStringDecoder::QStringDecoder;
    // The stateful converter keeps the bytes of a sequence cut by the end of one decode call in
    // its state until the next call; this exposes that count.
    qsizetype pendingBytes() const { return state.remainingChars; }
};

// UTF-16 spends two bytes per code unit, so the length estimates halve the byte counts for it.
bool isUtf16(StreamEncoding encoding)
{
    return encoding == StreamEncoding::Utf16LE || encoding == StreamEncoding::Utf16BE;
}

} // namespace

// Clearing stream_ makes Rewind take the text path, where the whole text is a single, already
// exhausted block.
void TSourceBuffer::SetText(const QString& text)
{
    stream_ = nullptr;
    decoder_.reset();
    ansiDecoder_.reset();
    tmpBuffer_.clear();
    text_ = text;
    Rewind();
}

// Without an explicit size, a sequential device has no known end and reads until read returns
// nothing; a seekable one covers the bytes from its current position on, never fewer than zero
// (size 1000 at position 200 gives 800).
void TSourceBuffer::SetStream(QIODevice* stream, qint64 size, StreamEncoding encoding)
{
    if (!stream)
        throw Error(QStringLiteral("Parser: no stream"));
    stream_ = stream;
    encoding_ = encoding;
    startStreamPosition_ = stream_->pos();
    if (size >= 0)
        streamSize_ = size;
    else if (stream_->isSequential())
        streamSize_ = std::numeric_limits<qint64>::max();
    else
        streamSize_ = std::max<qint64>(0, stream_->size() - startStreamPosition_);
    // Each read asks for at most blockBytes_ bytes, which SetBlockBytesForTesting clamps to
    // kBlockBytes, so this buffer always has room.
    tmpBuffer_.resize(kBlockBytes);
    Rewind();
}

void TSourceBuffer::SetBlockBytesForTesting(int bytes) { blockBytes_ = std::clamp(bytes, 1, kBlockBytes); }

// Window positions are 1-based, and offset_ is the absolute offset of window position 1, so
// CurrPos is offset_ + pos - 1.
void TSourceBuffer::Rewind()
{
    blockOffset_ = 1;
    offset_ = 0;
    if (stream_) {
        ResetStream();
        return;
    }
    blockData_ = text_.constData();
    blockSize_ = text_.size();
    streamLength_ = text_.size();
    exhausted_ = true;
}

void TSourceBuffer::ResetStream()
{
    // It seeks only when the stream has moved; a device that cannot seek back raises an error
    // here.
    if (stream_->pos() != startStreamPosition_ && !stream_->seek(startStreamPosition_))
        throw Error(QStringLiteral("Parser: cannot rewind the stream: %1").arg(stream_->errorString()));
    storedBlocks_.clear();
    storedLength_ = 0;
    text_.clear();
    blockData_ = nullptr;
    blockSize_ = 0;
    bytesLeft_ = streamSize_;
    decodedChars_ = 0;
    exhausted_ = false;
    // A first estimate of the character count from the byte count, refined as blocks are decoded.
    streamLength_ = isUtf16(encoding_) ? streamSize_ / 2 : streamSize_;
    decoder_.reset();
    ansiDecoder_.reset();
    // The decoders are stateful, so a sequence cut by a block edge is finished by the next block.
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding_) {
    case StreamEncoding::Utf8: decoder_ = std::make_unique<BlockDecoder>(QStringConverter::Utf8, flags); break;
    case StreamEncoding::Utf16LE: decoder_ = std::make_unique<BlockDecoder>(QStringConverter::Utf16LE, flags); break;
    case StreamEncoding::Utf16BE: decoder_ = std::make_unique<BlockDecoder>(QStringConverter::Utf16BE, flags); break;
    case StreamEncoding::Ansi:
        // Single-byte code pages decode byte by byte through the shared table;
        // a multi-byte one needs a decoder that keeps a lead byte cut by a block edge.
        if (!AnsiCodec::system().isSingleByte())
            ansiDecoder_ = std::make_unique<CodePageDecoder>(AnsiCodec::system().decoder());
        break;
    }
}

// blockData_ points into text_, so text_ must own the block for as long as it is current.
void TSourceBuffer::SetCurrentBlock(QString block)
{
    text_ = std::move(block);
    blockData_ = text_.constData();
    blockSize_ = text_.size();
}

bool TSourceBuffer::LoadNextBlock()
{
    if (!stream_ || exhausted_)
        return false;
    // The current block moves to the stored list and blockOffset_ advances by its size, so window
    // positions stay continuous: a 100-character block at offset 1 puts the next one at 101.
    if (blockSize_ > 0) {
        storedLength_ += blockSize_;
        blockOffset_ += blockSize_;
        storedBlocks_.push_back(std::move(text_));
    }
    text_ = QString();
    blockData_ = nullptr;
    blockSize_ = 0;

    const qint64 want = std::min<qint64>(blockBytes_, bytesLeft_);
    qint64 got = 0;
    if (want > 0) {
        got = stream_->read(tmpBuffer_.data(), want);
        if (got < 0)
            throw Error(QStringLiteral("Cannot read the script: %1").arg(stream_->errorString()));
    }
    bytesLeft_ -= got;
    QString block = Decode(QByteArrayView(tmpBuffer_.constData(), got));
    // Zero bytes read or no bytes left means the data is over.
    if (got == 0 || bytesLeft_ == 0) {
        exhausted_ = true;
        // Bytes of a sequence cut by the end of the data become replacement
        // characters, one per byte, as when the whole text is decoded at once.
        if (const qsizetype pending = PendingBytes(); pending > 0)
            block.append(QString(pending, QChar::ReplacementCharacter));
    }
    decodedChars_ += block.size();
    if (exhausted_) {
        streamLength_ = decodedChars_;
    } else {
        // An upper estimate: bytes still held by the decoder or not yet read
        // give at most one character each (two bytes each in UTF-16).
        const qint64 undecoded = bytesLeft_ + PendingBytes();
        // With 30000 characters decoded, 100 bytes unread and 1 pending in UTF-16, the estimate is
        // 30000 + (101 + 1) / 2 = 30051.
        streamLength_ = decodedChars_ + (isUtf16(encoding_) ? (undecoded + 1) / 2 : undecoded);
    }
    SetCurrentBlock(std::move(block));
    return true;
}

QString TSourceBuffer::Decode(QByteArrayView bytes)
{
    if (decoder_)
        return decoder_->decode(bytes);
    if (ansiDecoder_)
        return ansiDecoder_->decode(bytes);
    return AnsiCodec::system().decode(bytes);
}

qsizetype TSourceBuffer::PendingBytes() const
{
    if (decoder_)
        return static_cast<const BlockDecoder*>(decoder_.get())->pendingBytes();
    return ansiDecoder_ ? ansiDecoder_->pendingBytes() : 0;
}

QChar TSourceBuffer::CharAtSlow(qint64 i)
{
    // Earlier positions are looked up in the stored blocks from newest to oldest; a position
    // before the oldest kept block reads as U+0000.
    if (i < blockOffset_) {
        qint64 end = blockOffset_;
        for (auto it = storedBlocks_.rbegin(); it != storedBlocks_.rend(); ++it) {
            const qint64 start = end - it->size();
            if (i >= start)
                return (*it)[i - start];
            end = start;
        }
        return QChar(0);
    }
    // Later positions load blocks until one covers them, or give U+0000 once the stream is
    // exhausted.
    while (i >= blockOffset_ + blockSize_)
        if (!LoadNextBlock())
            return QChar(0);
    return blockData_[i - blockOffset_];
}

bool TSourceBuffer::PastEndSlow(qint64 i)
{
    // A position before the current block counts as past the end only when it lies before the
    // oldest kept block.
    if (i < blockOffset_)
        return i < blockOffset_ - storedLength_;
    while (i >= blockOffset_ + blockSize_)
        if (!LoadNextBlock())
            return true;
    return false;
}

qint64 TSourceBuffer::DropBefore(qint64 keepAbs)
{
    // The oldest kept block spans window positions 1 to its size.
    qint64 dropped = 0;
    // A block is dropped only when it ends before keepAbs: with offset_ 0, a 100-character front
    // block and keepAbs 150, it goes and offset_ becomes 100, while every window position falls by
    // 100.
    while (!storedBlocks_.empty() && offset_ + storedBlocks_.front().size() < keepAbs) {
        const qint64 d = storedBlocks_.front().size();
        storedBlocks_.pop_front();
        storedLength_ -= d;
        blockOffset_ -= d;
        offset_ += d;
        dropped += d;
    }
    return dropped;
}

// start and end are window positions, end exclusive; stored blocks give their overlapping slices
// first, then the current block its part.
void TSourceBuffer::AppendWindow(QString& out, qint64 start, qint64 end) const
{
    qint64 blockStart = blockOffset_ - storedLength_;
    for (const QString& block : storedBlocks_) {
        const qint64 blockEnd = blockStart + block.size();
        const qint64 from = std::max(start, blockStart);
        const qint64 to = std::min(end, blockEnd);
        if (from < to)
            out.append(QStringView(block).mid(from - blockStart, to - from));
        blockStart = blockEnd;
    }
    if (end > blockOffset_)
        out.append(
            QStringView(blockData_ + std::max<qint64>(0, start - blockOffset_), end - std::max(start, blockOffset_)));
}

} // namespace recodex
