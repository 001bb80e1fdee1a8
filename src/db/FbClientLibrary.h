// The Firebird client library loaded at run time: every ISC entry point the
// connection layer uses, resolved once at load into a table of function
// pointers. Libraries are cached by path and never unloaded, so a connection
// may hold a reference to its library for as long as the process runs.
// This module does not attach, query or interpret status vectors.
#pragma once

#include "db/FbClientFunctions.h"

#include <ibase.h>

#include <QString>

namespace recodex {

// One pointer per function of RECODEX_FB_CLIENT_FUNCTIONS, typed as ibase.h declares it.
struct FbClientApi {
#define RECODEX_FB_POINTER(name) decltype(&::name) name = nullptr;
    RECODEX_FB_CLIENT_FUNCTIONS(RECODEX_FB_POINTER)
#undef RECODEX_FB_POINTER
};

class FbClientLibrary {
public:
    // The library at path, loaded on first request and kept for the life of
    // the process. Throws recodex::Error "Cannot load client library: <path>"
    // when it cannot be loaded, with " (<the loader's reason>)" appended when
    // the file is there, and " (missing function <name>)" when it loads but
    // lacks a function. Call from one thread at a time.
    static const FbClientLibrary& load(const QString& path);

    const QString& path() const noexcept { return path_; }
    const FbClientApi& api() const noexcept { return api_; }

    FbClientLibrary(const FbClientLibrary&) = delete;
    FbClientLibrary& operator=(const FbClientLibrary&) = delete;

private:
    FbClientLibrary(QString path, void* handle);

    QString path_;
    void* handle_;
    FbClientApi api_;
};

} // namespace recodex
