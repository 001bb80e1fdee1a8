// Windows library loading through LoadLibraryExW.
#include "db/LibraryLoader.h"

#include "common/WindowsError.h"

#include <QDir>

#include <windows.h>

namespace recodex {

LoadedLibrary loadSharedLibrary(const QString& path)
{
    LoadedLibrary result;
    const QString native = QDir::toNativeSeparators(path);
    // With an absolute path, let the client find its own dependencies (the
    // engine plugins, ICU) next to itself rather than next to our program.
    const DWORD flags = QDir::isAbsolutePath(path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    HMODULE module = LoadLibraryExW(reinterpret_cast<LPCWSTR>(native.utf16()), nullptr, flags);
    if (!module) {
        const DWORD code = GetLastError();
        // The usual cause of this one: the 32-bit client of a 32-bit Firebird
        // ("Program Files (x86)") named in a 64-bit program's settings.
        result.error = code == ERROR_BAD_EXE_FORMAT
                           ? QStringLiteral("not a %1-bit library: Recodex needs the %1-bit client library of Firebird")
                                 .arg(sizeof(void*) * 8)
                           : windowsErrorText(code);
        return result;
    }
    result.handle = module;
    return result;
}

QString defaultClientLibraryName() { return QStringLiteral("fbclient.dll"); }

void* resolveSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

} // namespace recodex
