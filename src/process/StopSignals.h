// Platform half of StopRequest.h: catching the operating system's requests
// to stop. One implementation per platform (StopSignals_posix.cpp,
// StopSignals_win.cpp).
#pragma once

namespace recodex {

// Installs the handlers; each request reaches `dispatch` with its signal
// number, on a thread that is not the main thread and outside any signal
// handler, so that `dispatch` may take locks and call anything thread-safe.
void platformInstallStopSignals(void (*dispatch)(int signal));

} // namespace recodex
