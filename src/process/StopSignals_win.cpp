// Windows: the console's control handler, which the system calls on a thread
// of its own for Ctrl-C, Ctrl-Break, the closing of the console window,
// logoff and shutdown. A closed window or a shutdown ends the process once
// the handler returns (or after the system's grace period), so the handler
// waits briefly for the stop to be carried out before it lets that happen.
// The newest handler is asked first and one that answers stops the others,
// so after a library has added its own (ClientSignals_win.cpp) this one is
// put on top again.
#include "process/StopSignals.h"

#include "process/StopRequest.h"

#include <windows.h>

namespace recodex {

namespace {

void (*dispatchTo)(int) = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: dispatchTo(kSignalInterrupt); return TRUE;
    case CTRL_CLOSE_EVENT:
        dispatchTo(kSignalHangUp);
        ::Sleep(4000);
        return TRUE;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        dispatchTo(kSignalTerminate);
        ::Sleep(4000);
        return TRUE;
    default: return FALSE;
    }
}

} // namespace

void platformInstallStopSignals(void (*dispatch)(int))
{
    dispatchTo = dispatch;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void platformHoldStopSignals() noexcept {}

void UnblockStopSignals() noexcept {}

bool StopSignalsBlockedHere() noexcept { return false; }

void platformPutStopHandlerFirst()
{
    if (!dispatchTo)
        return;
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace recodex
