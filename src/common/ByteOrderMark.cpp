#include "common/ByteOrderMark.h"

namespace recodex {

TMarkFound sniffByteOrderMark(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return {TByteOrderMark::Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {TByteOrderMark::Utf16LE, 2};
    if (head.startsWith("\xFE\xFF"))
        return {TByteOrderMark::Utf16BE, 2};
    return {};
}

} // namespace recodex
