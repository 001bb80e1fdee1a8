// POSIX library loading through dlopen.
#include "db/LibraryLoader.h"

#include <QFile>

#include <dlfcn.h>

namespace recodex {

LoadedLibrary loadSharedLibrary(const QString& path)
{
    LoadedLibrary result;
    // RTLD_LOCAL: a second copy of the client must not bind to the first
    // copy's symbols, or both connections would run through one library.
    result.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!result.handle) {
        const char* reason = dlerror();
        result.error = reason ? QString::fromLocal8Bit(reason) : QString();
    }
    return result;
}

QString defaultClientLibraryName() { return QStringLiteral("libfbclient.so.2"); }

void* resolveSymbol(void* handle, const char* name) { return dlsym(handle, name); }

} // namespace recodex
