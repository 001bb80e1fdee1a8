// POSIX: SIGINT, SIGTERM and SIGHUP are caught by a handler that only writes
// the signal's number into a pipe (write is async-signal-safe); a thread of
// its own reads the pipe and hands each number on. The pipe's ends are
// close-on-exec, so no started program inherits them.
//
// Only that thread takes the signals: the installing thread blocks them, so
// every thread started after it (the Firebird engine's among them) inherits
// the block. A signal that interrupts one of the engine's own waits can leave
// its shared state half done: Debian's embedded 3.0 was seen to spin without
// end in a later detach, holding the lock that every embedded Firebird process
// of the machine needs to attach, after a SIGTERM reached the process while
// another of its attachments read the monitoring tables. A program started
// from a blocked thread gets the signals unblocked again before its exec
// (UnblockStopSignals).
#include "process/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace recodex {

namespace {

int pipeEnds[2] = {-1, -1};

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe means requests are already waiting to be read: one is enough.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

void platformInstallStopSignals(void (*dispatch)(int))
{
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    std::thread([dispatch] {
        UnblockStopSignals();
        for (;;) {
            unsigned char byte = 0;
            const ssize_t got = ::read(pipeEnds[0], &byte, 1);
            if (got == 1)
                dispatch(byte);
            else if (got == 0 || errno != EINTR)
                return;
        }
    }).detach();

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the work notices the request itself.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockStopSignals() noexcept
{
    // sigprocmask and pthread_sigmask are async-signal-safe, so this may run
    // between a fork and an exec.
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool StopSignalsBlockedHere() noexcept
{
    sigset_t current;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0)
        return false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&current, signal) != 1)
            return false;
    return true;
}

void platformPutStopHandlerFirst()
{
}

} // namespace recodex
