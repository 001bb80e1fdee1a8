// Loading a shared library and resolving its symbols: the one place that knows
// how the platform does it (dlopen on POSIX, LoadLibraryW on Windows).
// It does not cache or unload anything; FbClientLibrary decides lifetimes.
#pragma once

#include <QString>

namespace recodex {

struct LoadedLibrary {
    void* handle = nullptr;
    QString error; // the platform's reason when handle is null
};

// Loads the library at path with its symbols kept private to it, so that two
// copies of the same client library can live side by side in one process.
LoadedLibrary loadSharedLibrary(const QString& path);

// The client library a connection uses when its ClientLibrary option is empty.
QString defaultClientLibraryName();

// The address of an exported symbol, or null when the library lacks it.
void* resolveSymbol(void* handle, const char* name);

} // namespace recodex
