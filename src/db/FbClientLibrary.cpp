// Loading and caching client libraries; see FbClientLibrary.h.
#include "db/FbClientLibrary.h"

#include "common/Error.h"
#include "db/LibraryLoader.h"

#include <QFileInfo>

#include <map>
#include <memory>

namespace recodex {

namespace {

// The message users see is exactly this text and the path when there is no
// such file. A file that is there but does not load (built for another
// processor, a library it needs missing) gets the loader's reason (dlerror,
// the system's text for GetLastError), and a library lacking a function
// that function's name: the path alone would not tell the user what is wrong.
QString loadFailure(const QString& path) { return QStringLiteral("Cannot load client library: ") + path; }

} // namespace

FbClientLibrary::FbClientLibrary(QString path, void* handle) : path_(std::move(path)), handle_(handle)
{
#define RECODEX_FB_RESOLVE(name)                                                      \
    api_.name = reinterpret_cast<decltype(api_.name)>(resolveSymbol(handle_, #name)); \
    if (!api_.name)                                                                   \
        throw Error(loadFailure(path_) + QStringLiteral(" (missing function " #name ")"));
    RECODEX_FB_CLIENT_FUNCTIONS(RECODEX_FB_RESOLVE)
#undef RECODEX_FB_RESOLVE
}

const FbClientLibrary& FbClientLibrary::load(const QString& path)
{
    // Never freed: unloading a client whose engine threads may still run is
    // unsafe, and a connection may come back to its library at any time.
    static std::map<QString, std::unique_ptr<FbClientLibrary>> cache;
    if (auto it = cache.find(path); it != cache.end())
        return *it->second;
    if (path.isEmpty())
        throw Error(loadFailure(path));
    LoadedLibrary loaded = loadSharedLibrary(path);
    if (!loaded.handle) {
        if (!QFileInfo(path).isFile() || loaded.error.isEmpty())
            throw Error(loadFailure(path));
        throw Error(loadFailure(path) + QStringLiteral(" (") + loaded.error + u')');
    }
    // A library lacking a function stays mapped (its handle leaks) but is not
    // cached, so a later attempt reports the same missing name.
    std::unique_ptr<FbClientLibrary> library(new FbClientLibrary(path, loaded.handle));
    return *cache.emplace(path, std::move(library)).first->second;
}

} // namespace recodex
