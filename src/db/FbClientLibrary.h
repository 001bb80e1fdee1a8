// The Firebird client library loaded at run time: every ISC entry point the
// connection layer uses, resolved once at load into a table of function
// pointers. Libraries are cached by path and never unloaded, so a connection
// may hold a reference to its library for as long as the process runs.
// This module does not attach, query or interpret status vectors.
#pragma once

#include <ibase.h>

#include <QString>

namespace recodex {

// Every client function the layer calls. Adding one here is all it takes to
// have it resolved (and reported by name when a library lacks it).
#define RECODEX_FB_CLIENT_FUNCTIONS(X) \
    X(isc_attach_database)             \
    X(isc_detach_database)             \
    X(isc_drop_database)               \
    X(isc_database_info)               \
    X(isc_start_multiple)              \
    X(isc_commit_transaction)          \
    X(isc_commit_retaining)            \
    X(isc_rollback_transaction)        \
    X(isc_rollback_retaining)          \
    X(isc_dsql_allocate_statement)     \
    X(isc_dsql_prepare)                \
    X(isc_dsql_describe)               \
    X(isc_dsql_describe_bind)          \
    X(isc_dsql_execute)                \
    X(isc_dsql_execute2)               \
    X(isc_dsql_execute_immediate)      \
    X(isc_dsql_fetch)                  \
    X(isc_dsql_free_statement)         \
    X(isc_dsql_sql_info)               \
    X(isc_open_blob2)                  \
    X(isc_get_segment)                 \
    X(isc_close_blob)                  \
    X(isc_create_blob2)                \
    X(isc_put_segment)                 \
    X(isc_array_lookup_bounds)         \
    X(isc_array_get_slice)             \
    X(isc_array_put_slice)             \
    X(isc_vax_integer)                 \
    X(isc_sqlcode)                     \
    X(fb_interpret)                    \
    X(isc_get_client_version)          \
    X(fb_cancel_operation)

struct FbClientApi {
#define RECODEX_FB_POINTER(name) decltype(&::name) name = nullptr;
    RECODEX_FB_CLIENT_FUNCTIONS(RECODEX_FB_POINTER)
#undef RECODEX_FB_POINTER
};

class FbClientLibrary {
public:
    // The library at path, loaded on first request and kept for the life of
    // the process. Throws recodex::Error "Cannot load client library: <path>"
    // when it cannot be loaded, with " (missing function <name>)" appended
    // when it loads but lacks a function. Call from one thread at a time.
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
