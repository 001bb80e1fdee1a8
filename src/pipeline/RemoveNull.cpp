#include "pipeline/RemoveNull.h"

namespace recodex {

void RemoveNulls(QString& text)
{
    qsizetype kept = 0;
    const qsizetype length = text.size();
    QChar* data = nullptr;
    for (qsizetype i = 0; i < length; ++i) {
        if (text.at(i).unicode() == 0)
            continue;
        if (kept != i) {
            if (!data)
                data = text.data();   // detaches once, only when something moves
            data[kept] = data[i];
        }
        ++kept;
    }
    if (kept < length)
        text.truncate(kept);
}

void TRemoveNullSink::PutMark()
{
    if (mark_) {
        Put("\xEF\xBB\xBF", 3);
        mark_ = false;
    }
}

void TRemoveNullSink::PutText(QStringView text)
{
    qsizetype at = 0;
    const qsizetype length = text.size();
    while (at < length) {
        qsizetype end = at;
        while (end < length && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end > at) {
            const QByteArray bytes = text.sliced(at, end - at).toUtf8();
            Put(bytes.constData(), bytes.size());
            afterCr_ = false;
        }
        if (end == length)
            break;
        // CR LF, a lone CR and a lone LF each end a line; each becomes CR LF.
        if (text[end] == u'\r') {
            Put("\r\n", 2);
            afterCr_ = true;
        } else if (afterCr_) {
            afterCr_ = false;
        } else {
            Put("\r\n", 2);
        }
        at = end + 1;
    }
}

void TRemoveNullSink::WriteLine(QStringView line)
{
    PutMark();
    if (line.contains(QChar(u'\0'))) {
        QString text = line.toString();
        RemoveNulls(text);
        PutText(text);
    } else {
        PutText(line);
    }
    // The CR LF that joins this line to the next.
    PutText(u"\r\n");
}

void TRemoveNullSink::Flush()
{
    PutMark();
    TByteStreamSink::Flush();
}

} // namespace recodex
