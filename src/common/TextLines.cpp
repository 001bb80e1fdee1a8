/*
 * Converts string lists to and from whole files. The loaders read every byte through
 * readFileBytes, decode them and hand the text to splitLines. The savers join the lines with CR
 * LF, encode them and write them in one go. Each file failure becomes an Error carrying the path
 * and Qt's reason.
 */
#include "common/TextLines.h"

#include "common/ByteOrderMark.h"
#include "common/CodePage.h"
#include "common/Error.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace recodex {

QString joinLines(const QStringList& lines)
{
    // Each line plus two for CR LF, so the appends never reallocate: the lines "ab" and "" need 6.
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start).toString());
        // A CR directly followed by LF is one break, so the LF is skipped rather than ending an
        // empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A trailing break leaves start equal to n, so no empty line is added: "a\r\n" gives ["a"],
    // while "a\nb" gives ["a","b"].
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so the device's error state is checked afterwards.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return bytes;
}

void writeFileBytes(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    // flush pushes buffered bytes out now, so a failed write raises here instead of being lost at
    // close.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

void replaceFileBytes(const QString& path, QByteArrayView bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Unbuffered, so that a short write shows here: a buffered one can fail
    // in the flush of commit() and still be committed cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    // A short write skips commit(), and an uncommitted QSaveFile discards its temporary file,
    // leaving the old content.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

QByteArray linesAsUtf8(const QStringList& lines)
{
    // Only the three mark bytes are copied, because QByteArray stops at the literal's terminating
    // zero.
    QByteArray bytes(kUtf8Bom);
    bytes += joinLines(lines).toUtf8();
    return bytes;
}

void saveLinesUtf8(const QString& path, const QStringList& lines) { writeFileBytes(path, linesAsUtf8(lines)); }

QString decodeUtf8SkippingBom(QByteArrayView bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}

QStringList loadLinesUtf8(const QString& path) { return splitLines(decodeUtf8SkippingBom(readFileBytes(path))); }

QString decodeSniffed(QByteArrayView bytes)
{
    const TMarkFound found = sniffByteOrderMark(bytes);
    const QByteArrayView text = bytes.sliced(found.length);
    switch (found.mark) {
    case TByteOrderMark::Utf8: return QString::fromUtf8(text);
    case TByteOrderMark::Utf16LE: return QStringDecoder(QStringConverter::Utf16LE).decode(text);
    case TByteOrderMark::Utf16BE: return QStringDecoder(QStringConverter::Utf16BE).decode(text);
    case TByteOrderMark::None: break;
    }
    // Without a mark, the bytes go to the ANSI conversion as they are.
    return ansiToText(text);
}

QStringList loadLinesSniffed(const QString& path) { return splitLines(decodeSniffed(readFileBytes(path))); }

} // namespace recodex
