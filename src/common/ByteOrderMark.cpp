/*
 * Detects a leading byte-order mark by prefix tests and maps a found mark to Qt's encoding name.
 */
#include "common/ByteOrderMark.h"

namespace recodex {

TMarkFound sniffByteOrderMark(QByteArrayView head)
{
    // A head shorter than three bytes, or one holding only EF BB, passes no test and yields None
    // with length 0.
    if (head.startsWith("\xEF\xBB\xBF"))
        return {TByteOrderMark::Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {TByteOrderMark::Utf16LE, 2};
    if (head.startsWith("\xFE\xFF"))
        return {TByteOrderMark::Utf16BE, 2};
    return {};
}

QByteArray markedEncoding(TByteOrderMark mark, const QByteArray& otherwise)
{
    switch (mark) {
    case TByteOrderMark::Utf8: return QByteArrayLiteral("UTF-8");
    case TByteOrderMark::Utf16LE: return QByteArrayLiteral("UTF-16LE");
    case TByteOrderMark::Utf16BE: return QByteArrayLiteral("UTF-16BE");
    case TByteOrderMark::None: break;
    }
    return otherwise;
}

} // namespace recodex
