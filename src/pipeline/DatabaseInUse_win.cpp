// Windows: a database that a server or an embedded engine has open cannot be
// opened without sharing; that is the test. The holder's name is not known.
#include "pipeline/DatabaseInUse.h"

#include <windows.h>

#include <string>

namespace recodex {

QStringList DatabaseFileHolders(const QString& path)
{
    const std::wstring native = path.toStdWString();
    const HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                        nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return {};
    }
    if (::GetLastError() == ERROR_SHARING_VIOLATION)
        return {QStringLiteral("another program (the file cannot be opened without sharing)")};
    return {};
}

} // namespace recodex
