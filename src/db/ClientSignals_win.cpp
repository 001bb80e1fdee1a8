// Windows: the client may add a console control handler of its own at an
// attach (one that shuts its attachments down on Ctrl-C). The newest handler
// is asked first, so after the attach this process's stop handling is put on
// top again; it answers every event it handles, and the client's is then
// never asked.
#include "db/ClientSignals.h"

#include "process/StopSignals.h"

namespace recodex {

struct TClientSignalGuard::Saved {};

TClientSignalGuard::TClientSignalGuard() = default;

TClientSignalGuard::~TClientSignalGuard() { platformPutStopHandlerFirst(); }

} // namespace recodex
