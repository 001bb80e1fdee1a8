// POSIX: SIGINT, SIGTERM and SIGHUP are caught by a handler that only writes
// the signal's number into a pipe (write is async-signal-safe); a thread of
// its own reads the pipe and hands each number on. The pipe's ends are
// close-on-exec, so no started program inherits them.
#include "process/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace recodex {

namespace {

int pipeEnds[2] = {-1, -1};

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
}

void platformPutStopHandlerFirst()
{
}

} // namespace recodex
