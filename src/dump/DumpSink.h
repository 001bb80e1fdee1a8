// Where the dump's script lines go: the line sink. The dump processor hands
// every line (without its line break) to one sink, which keeps it in a string
// list or encodes it onto a stream as it comes, so a backup to a stream holds
// no more than one row in memory. Other writers (a UTF-8 file that drops
// U+0000, for instance) plug in by implementing WriteLine.
//
// A sink that cannot hold a character raises EUnencodable before it writes
// any part of that line; the dump names the table, column and row.
#pragma once

#include "common/Error.h"

#include <QByteArray>
#include <QStringList>
#include <QStringView>

class QIODevice;

namespace recodex {

class AnsiCodec;

class TDumpLineSink {
public:
    virtual ~TDumpLineSink() = default;
    // One line without its line break; a line may itself hold line breaks
    // (inside a quoted value).
    virtual void WriteLine(QStringView line) = 0;
    // True when the sink removes every U+0000 on the way out: the dump then
    // writes NUL characters raw inside quoted text, for the sink to drop,
    // instead of as _UTF8 x'..' pieces that keep them.
    virtual bool RemovesNul() const { return false; }
    // Writes out what the sink still buffers; raises when that fails.
    virtual void Flush() {}
};

// A character the sink's encoding cannot hold, at a code-unit position of
// the line that was refused.
class EUnencodable : public Error {
public:
    EUnencodable(qsizetype position, char32_t character, int codePage);
    qsizetype Position() const noexcept { return position_; }
    char32_t Character() const noexcept { return character_; }
    int CodePage() const noexcept { return codePage_; }

private:
    qsizetype position_;
    char32_t character_;
    int codePage_;
};

// Appends each line as one entry.
class TStringListSink : public TDumpLineSink {
public:
    explicit TStringListSink(QStringList& lines) : lines_(lines) {}
    void WriteLine(QStringView line) override { lines_.append(line.toString()); }

private:
    QStringList& lines_;
};

// Bytes onto a stream, each line followed by CR LF, buffered; the stream is
// borrowed. Flush (or destruction) writes the rest.
class TByteStreamSink : public TDumpLineSink {
public:
    explicit TByteStreamSink(QIODevice& stream) : stream_(stream) {}
    ~TByteStreamSink() override;
    void Flush() override;

protected:
    // Queues bytes, writing them out when the buffer is full.
    void Put(const char* data, qsizetype size);

private:
    QIODevice& stream_;
    QByteArray buffer_;
};

// The system ANSI code page, no byte-order mark: what BackupToFile writes.
// A character the code page cannot hold stops the backup (EUnencodable)
// instead of becoming a substitute.
class TAnsiStreamSink : public TByteStreamSink {
public:
    explicit TAnsiStreamSink(QIODevice& stream);
    TAnsiStreamSink(QIODevice& stream, const AnsiCodec& codec) : TByteStreamSink(stream), codec_(codec) {}
    void WriteLine(QStringView line) override;

private:
    const AnsiCodec& codec_;
};

// UTF-8, optionally starting with the byte-order mark EF BB BF (written
// before the first line, or by Flush when there is none).
class TUtf8StreamSink : public TByteStreamSink {
public:
    TUtf8StreamSink(QIODevice& stream, bool byteOrderMark) : TByteStreamSink(stream), mark_(byteOrderMark) {}
    void WriteLine(QStringView line) override;
    void Flush() override;

private:
    void PutMark();
    bool mark_;
};

} // namespace recodex
