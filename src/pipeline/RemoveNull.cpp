/*
 * Strips U+0000 from each dump line before it reaches the UTF-8 writer, copying a line only when
 * it holds one.
 */
#include "pipeline/RemoveNull.h"

namespace recodex {

void RemoveNulls(QString& text)
{
    // One pass with kept as the write index: for "a\0b", 'b' moves to index 1 and the text is cut
    // to length 2.
    qsizetype kept = 0;
    const qsizetype length = text.size();
    QChar* data = nullptr;
    for (qsizetype i = 0; i < length; ++i) {
        if (text.at(i).unicode() == 0)
            continue;
        if (kept != i) {
            if (!data)
                data = text.data(); // detaches once, only when something moves
            data[kept] = data[i];
        }
        ++kept;
    }
    if (kept < length)
        text.truncate(kept);
}

void TRemoveNullSink::WriteLine(QStringView line)
{
    if (!line.contains(QChar(u'\0'))) {
        TUtf8StreamSink::WriteLine(line);
        return;
    }
    QString text = line.toString();
    RemoveNulls(text);
    TUtf8StreamSink::WriteLine(text);
}

} // namespace recodex
