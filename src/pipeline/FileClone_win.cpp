// Windows: CopyFileExW, which clones blocks itself where the volume offers it
// (ReFS, Dev Drive), and FlushFileBuffers before the file is called a copy.
#include "pipeline/FileClone.h"

#include "common/Error.h"
#include "common/WindowsError.h"

#include <string>

#include <windows.h>

namespace recodex {

namespace {

QString lastError() { return windowsErrorText(::GetLastError()); }

} // namespace

void CopyAccess(const QString&, const QString&)
{
    // A new file takes the rights of its folder, as the database it replaces did.
}

TCloneKind platformCloneFile(const QString& from, const QString& to, bool& created)
{
    const std::wstring source = from.toStdWString();
    const std::wstring target = to.toStdWString();
    if (!::CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
        const DWORD code = ::GetLastError();
        created = code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS;
        ::SetLastError(code);
        throw Error(lastError());
    }
    created = true;
    HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Error(lastError());
    const BOOL flushed = ::FlushFileBuffers(file);
    const QString why = flushed ? QString() : lastError();
    ::CloseHandle(file);
    if (!flushed)
        throw Error(why);
    return TCloneKind::Copied;
}

} // namespace recodex
