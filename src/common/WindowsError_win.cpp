/*
 * Turns a Windows error code into the system's message through FormatMessageW, which allocates the
 * text itself. The buffer is freed with LocalFree once it has been copied, and trimmed() removes
 * the trailing line break.
 */
#include "common/WindowsError.h"

#include <windows.h>

namespace recodex {

QString windowsErrorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("Windows error %1").arg(code);
    if (buffer)
        ::LocalFree(buffer);
    return text;
}

} // namespace recodex
