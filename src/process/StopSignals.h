// Platform half of StopRequest.h: catching the operating system's requests
// to stop. One implementation per platform (StopSignals_posix.cpp,
// StopSignals_win.cpp).
#pragma once

namespace recodex {

// Installs the handlers; each request reaches `dispatch` with its signal
// number, on a thread that is not the main thread and outside any signal
// handler, so that `dispatch` may take locks and call anything thread-safe.
void platformInstallStopSignals(void (*dispatch)(int signal));

// POSIX: blocks the stop signals in the calling thread (and so in every
// thread it starts afterwards); one that arrives meanwhile waits for the
// handling. Nothing to do on Windows, whose console events wait for nothing.
void platformHoldStopSignals() noexcept;

// After a library may have installed handlers of its own (the Firebird
// client at an attach), makes the installed handling the one asked first
// again. Windows asks the newest console handler first, and one that answers
// stops the others; POSIX has nothing to do here, as the client's dispositions
// are put back where they were set (ClientSignals_posix.cpp).
void platformPutStopHandlerFirst();

// POSIX: the installing thread, and every thread it starts afterwards, keep
// the stop signals blocked; the watcher's own thread reads them from a
// signalfd.
// A program started from such a thread calls this between its fork and its
// exec (async-signal-safe), or it would start with the signals blocked and
// could not be ended by them. Nothing to do on Windows.
void UnblockStopSignals() noexcept;
// Whether the calling thread has all the stop signals blocked (POSIX; false
// on Windows).
bool StopSignalsBlockedHere() noexcept;

} // namespace recodex
