// String lists as the system keeps them: lines of text that are joined with
// CR LF after every line and split at CR LF, CR or LF; saved as UTF-8 with a
// byte-order mark, loaded as UTF-8 (mark skipped) or by byte-order-mark sniffing.
// Errors of the file layer are raised as recodex::Error with the platform's text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace recodex {

inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// The lines joined with CR LF after every line, the last one included.
QString joinLines(const QStringList& lines);
// Split at CR LF, lone CR or lone LF. A final line break ends the last line
// and adds no empty one; empty lines in between are kept.
QStringList splitLines(QStringView text);

// Whole-file access; throw Error naming the file and the platform's reason.
QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, QByteArrayView bytes);
// Replaces the file's content as one step: the bytes go to a new file beside
// it, which is renamed over the old one once complete, so a crash or a full
// disk leaves the old content whole. An existing file keeps its permissions.
// Where the folder takes no new file, the file is written in place instead.
void replaceFileBytes(const QString& path, QByteArrayView bytes);

// UTF-8 with byte-order mark, lines ended by CR LF.
void saveLinesUtf8(const QString& path, const QStringList& lines);
QByteArray linesAsUtf8(const QStringList& lines);
// UTF-8, a leading byte-order mark skipped whether or not it is there.
QStringList loadLinesUtf8(const QString& path);
QString decodeUtf8SkippingBom(QByteArrayView bytes);
// Byte-order mark sniffing: UTF-8, UTF-16 LE, UTF-16 BE, otherwise the ANSI code page.
QStringList loadLinesSniffed(const QString& path);
QString decodeSniffed(QByteArrayView bytes);

} // namespace recodex
