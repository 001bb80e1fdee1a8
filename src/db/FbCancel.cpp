#include "db/FbCancel.h"

#include "db/FbClientLibrary.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace recodex {

namespace {

// Handles are numbered by each library on its own, so a handle is known
// together with the library that made it.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<const FbClientApi*, isc_db_handle>> attachments;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void NoteAttached(const FbClientApi& api, isc_db_handle handle)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.attachments.emplace_back(&api, handle);
}

void NoteDetaching(const FbClientApi& api, isc_db_handle handle)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    std::erase(r.attachments, std::pair<const FbClientApi*, isc_db_handle>(&api, handle));
}

void CancelAllOperations() noexcept
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    for (auto [api, handle] : r.attachments) {
        ISC_STATUS_ARRAY status = {};
        api->fb_cancel_operation(status, &handle, fb_cancel_raise);
    }
}

} // namespace recodex
