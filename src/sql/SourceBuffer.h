// The lexer's source: a text held in memory, or a byte stream decoded block by
// block (the ANSI code page, UTF-8, UTF-16 LE or BE) so that a script of any
// size is read with bounded memory. It keeps the decoded blocks that the scan
// still needs (from the token being scanned, or from a position its owner
// pins) and drops the older ones.
//
// Positions are window positions: 1-based indexes into the text still held,
// the kept blocks followed by the current one. Offset() characters have been
// dropped from the front, so window position p is absolute offset
// Offset() + p - 1. The scanner reads the current block directly (Data(),
// BlockOffset(), BlockSize()) and asks CharAtSlow/PastEndSlow for the rest.
// It neither scans nor counts lines.
#pragma once

#include "common/CodePageConverter.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringDecoder>

#include <deque>
#include <memory>

class QIODevice;

namespace recodex {

// Encoding of a script stream. Ansi is the system's ANSI code page.
enum class StreamEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

class TSourceBuffer {
public:
    static constexpr int kBlockBytes = 65536;

    // Text mode over the whole text.
    void SetText(const QString& text);
    // Stream mode over size bytes from the stream's current position (-1: to
    // its end). The stream is not owned.
    void SetStream(QIODevice* stream, qint64 size, StreamEncoding encoding);
    // Back to the first character: the stream is read again from where it
    // stood when it was set.
    void Rewind();

    bool IsStream() const { return stream_ != nullptr; }
    StreamEncoding Encoding() const { return encoding_; }
    qint64 StartStreamPosition() const { return startStreamPosition_; }
    // Characters of the source: exact in text mode and once a stream is read
    // to its end, before that an upper estimate from the bytes not yet decoded.
    qint64 StreamLength() const { return streamLength_; }

    const QChar* Data() const { return blockData_; }
    qint64 BlockOffset() const { return blockOffset_; }
    qint64 BlockSize() const { return blockSize_; }
    qint64 StoredLength() const { return storedLength_; }
    qint64 Offset() const { return offset_; }

    // The character at window position i, U+0000 past the end; loads blocks
    // as needed. For positions outside the current block.
    QChar CharAtSlow(qint64 i);
    bool PastEndSlow(qint64 i);
    // Decodes the next block; false at the end of the stream (or in text mode).
    bool LoadNextBlock();
    // Drops the kept blocks that end before the absolute 1-based position
    // keepAbs; returns how many characters left the window (the caller moves
    // its window positions back by as many).
    qint64 DropBefore(qint64 keepAbs);
    // Appends the window's characters [start, end) to out.
    void AppendWindow(QString& out, qint64 start, qint64 end) const;

    void SetBlockBytesForTesting(int bytes);

private:
    void SetCurrentBlock(QString block);
    void ResetStream();
    QString Decode(QByteArrayView bytes);
    // Bytes the decoders hold back: a character cut by the end of a block.
    qsizetype PendingBytes() const;

    QString text_; // text mode: the whole text; stream mode: the current block
    const QChar* blockData_ = nullptr;
    qint64 blockOffset_ = 1;
    qint64 blockSize_ = 0;
    std::deque<QString> storedBlocks_; // stream mode: earlier blocks still needed
    qint64 storedLength_ = 0;
    qint64 offset_ = 0;
    QIODevice* stream_ = nullptr;
    StreamEncoding encoding_ = StreamEncoding::Ansi;
    qint64 startStreamPosition_ = 0;
    qint64 streamSize_ = 0;
    qint64 bytesLeft_ = 0;
    qint64 decodedChars_ = 0;
    qint64 streamLength_ = 0;
    bool exhausted_ = true;
    int blockBytes_ = kBlockBytes;
    QByteArray tmpBuffer_;
    std::unique_ptr<QStringDecoder> decoder_;      // UTF-8 and UTF-16
    std::unique_ptr<CodePageDecoder> ansiDecoder_; // a multi-byte ANSI code page
};

} // namespace recodex
