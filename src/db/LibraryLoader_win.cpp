// Windows library loading through LoadLibraryExW.
#include "db/LibraryLoader.h"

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
        result.error = QStringLiteral("Windows error %1").arg(GetLastError());
        return result;
    }
    result.handle = module;
    return result;
}

QString defaultClientLibraryName()
{
    return QStringLiteral("fbclient.dll");
}

void* resolveSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

} // namespace recodex
