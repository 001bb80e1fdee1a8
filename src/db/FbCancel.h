// Cancelling, from another thread, what the open attachments of this process
// are doing: the statement being executed or the row being fetched fails
// with "operation was cancelled" (fb_cancel_operation, fb_cancel_raise), and
// its transaction can then be rolled back as usual. An attachment that is
// doing nothing is left as it is: Firebird 2.5, 3.0 and 5.0 answer "nothing
// to cancel" and keep no cancel pending for a later call.
//
// The connection layer notes each attachment when it is made and before it
// goes; the registry is guarded by a lock, so that no attachment is
// cancelled while it is being detached.
#pragma once

#include <ibase.h>

namespace recodex {

struct FbClientApi;

void NoteAttached(const FbClientApi& api, isc_db_handle handle);
void NoteDetaching(const FbClientApi& api, isc_db_handle handle);

// Safe from any thread; never throws.
void CancelAllOperations() noexcept;

} // namespace recodex
