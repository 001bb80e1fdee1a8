// The list of client library functions the connection layer resolves, apart
// from their declarations (ibase.h), so that whatever needs only their names
// (the stand-in libraries of the loader's tests) uses the same list.
#pragma once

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
