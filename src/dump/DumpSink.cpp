/*
 * Implements the stream sinks. Each line is encoded, queued with CR LF in a buffer, and written to
 * the borrowed device when the buffer reaches 256 KiB, on Flush, or on destruction. The ANSI sink
 * checks the encoded line before queuing any of it. It raises EUnencodable for the first character
 * its code page lost. The UTF-8 sink puts the byte-order mark once, before the first line or at
 * the first Flush.
 */
#include "dump/DumpSink.h"

#include "common/CodePage.h"

#include <QIODevice>

namespace recodex {

namespace {

constexpr qsizetype kBufferSize = 256 * 1024;

QString describe(char32_t character)
{
    // Control characters below U+0020 show only their code: a tab gives "U+0009", while 0xE9 gives
    // "é" followed by (U+00E9).
    const QString shown = character >= 0x20 ? QString::fromUcs4(&character, 1) : QString();
    const QString code = QStringLiteral("U+%1").arg(static_cast<uint>(character), 4, 16, QLatin1Char('0')).toUpper();
    return shown.isEmpty() ? code : QStringLiteral("\"%1\" (%2)").arg(shown, code);
}

char32_t characterAt(QStringView line, qsizetype at)
{
    // A lone surrogate is reported as its own code unit.
    if (line[at].isHighSurrogate() && at + 1 < line.size() && line[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(line[at], line[at + 1]);
    return line[at].unicode();
}

} // namespace

EUnencodable::EUnencodable(qsizetype position, char32_t character, int codePage)
    : Error(QStringLiteral("The character %1 cannot be written in the ANSI code page %2; \"remove null\" "
                           "writes the script as UTF-8, which holds every character")
                .arg(describe(character))
                .arg(codePage)),
      position_(position),
      character_(character),
      codePage_(codePage)
{
}

TByteStreamSink::~TByteStreamSink()
{
    // A backup that failed keeps what it wrote; errors here have no reader.
    if (!buffer_.isEmpty())
        stream_.write(buffer_);
}

void TByteStreamSink::Put(const char* data, qsizetype size)
{
    buffer_.append(data, size);
    // The qualified call skips virtual dispatch, so a derived Flush never runs from inside Put.
    if (buffer_.size() >= kBufferSize)
        TByteStreamSink::Flush();
}

void TByteStreamSink::Flush()
{
    if (buffer_.isEmpty())
        return;
    const qint64 written = stream_.write(buffer_);
    // Cleared before the error check, so the destructor does not write the same bytes a second
    // time.
    buffer_.clear();
    buffer_.reserve(kBufferSize + 4096);
    if (written < 0)
        throw Error(QStringLiteral("Cannot write the script: %1").arg(stream_.errorString()));
}

TAnsiStreamSink::TAnsiStreamSink(QIODevice& stream) : TAnsiStreamSink(stream, AnsiCodec::system()) {}

void TAnsiStreamSink::WriteLine(QStringView line)
{
    const QByteArray bytes = codec_.encode(line);
    // The codec writes "?" for what it cannot hold. One byte per code unit
    // in a single-byte code page, so a "?" that was not one is found in place;
    // a multi-byte text that does not convert back is searched a character
    // at a time.
    if (codec_.isSingleByte()) {
        // In a single-byte code page, byte i comes from code unit i. A "?" byte whose source is
        // not "?" was substituted.
        for (qsizetype i = bytes.indexOf('?'); i >= 0; i = bytes.indexOf('?', i + 1))
            if (line[i] != u'?')
                throw EUnencodable(i, characterAt(line, i), codec_.codePage());
    } else if (codec_.decode(bytes) != line) {
        for (qsizetype i = 0; i < line.size();) {
            // A surrogate pair is encoded as one character, so its halves are never tested alone.
            const qsizetype length = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
            const QStringView one = line.sliced(i, length);
            if (codec_.decode(codec_.encode(one)) != one)
                throw EUnencodable(i, characterAt(line, i), codec_.codePage());
            i += length;
        }
    }
    // Queued only after the checks, so a refused line leaves no bytes behind.
    Put(bytes.constData(), bytes.size());
    Put("\r\n", 2);
}

void TUtf8StreamSink::PutMark()
{
    if (mark_) {
        Put("\xEF\xBB\xBF", 3);
        // Cleared so the mark appears once.
        mark_ = false;
    }
}

void TUtf8StreamSink::WriteLine(QStringView line)
{
    PutMark();
    const QByteArray bytes = line.toUtf8();
    Put(bytes.constData(), bytes.size());
    Put("\r\n", 2);
}

void TUtf8StreamSink::Flush()
{
    // With no line written, Flush still puts the mark, so an empty script holds just EF BB BF.
    PutMark();
    TByteStreamSink::Flush();
}

} // namespace recodex
