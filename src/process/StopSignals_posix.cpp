// POSIX: SIGINT, SIGTERM and SIGHUP stay blocked in every thread of the
// process, and a thread of its own takes them from a signalfd. A blocked
// signal waits, pending, whatever handler is installed at the time, so no
// handler decides its fate: the Firebird clients install theirs at their
// first attach (TClientSignalGuard puts ours back afterwards), and while a
// client's is in place it handles only what it has queued already; a
// SIGTERM that came between its sigaction and its queueing of the handler it
// replaced was dropped, and the window it stopped went on running. A
// signal sent before the handling is installed waits for it too, when the
// stop signals were held from the start (HoldStopSignals).
//
// No thread handles these signals: a signal that interrupts one of the
// engine's own waits can leave its shared state half done. Debian's embedded
// 3.0 was seen to spin without end in a later detach, holding the lock that
// every embedded Firebird process of the machine needs to attach, after a
// SIGTERM reached the process while another of its attachments read the
// monitoring tables. A program started from a blocked thread gets the
// signals unblocked again before its exec (UnblockStopSignals).
//
// A thread that was started before the signals were blocked (a library's,
// in a program that did not hold them from the start) may still take one:
// the handler installed here writes its number into a pipe that the same
// thread reads, so that it is not lost either. The descriptors are
// close-on-exec, so no started program inherits them.
#include "process/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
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

// Hands on each signal that arrives by either way; returns when neither can
// be read any more.
void watch(int signals, void (*dispatch)(int))
{
    pollfd sources[2] = {{signals, POLLIN, 0}, {pipeEnds[0], POLLIN, 0}};
    for (;;) {
        if (::poll(sources, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (sources[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                dispatch(static_cast<int>(info.ssi_signo));
        }
        if (sources[1].revents & POLLIN) {
            unsigned char byte = 0;
            if (::read(pipeEnds[0], &byte, 1) == 1)
                dispatch(byte);
        }
        if ((sources[0].revents | sources[1].revents) & (POLLERR | POLLHUP | POLLNVAL))
            return;
    }
}

} // namespace

void platformHoldStopSignals() noexcept
{
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void platformInstallStopSignals(void (*dispatch)(int))
{
    // Blocked before the watcher starts, so that it inherits the block too:
    // from here on no thread started by this one takes the signals.
    platformHoldStopSignals();
    const sigset_t set = stopSignals();
    const int signals = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signals < 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        // Nothing would take them: they end the process as they did before.
        if (signals >= 0)
            ::close(signals);
        UnblockStopSignals();
        return;
    }
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the work notices the request itself.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    std::thread([signals, dispatch] { watch(signals, dispatch); }).detach();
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

void platformPutStopHandlerFirst() {}

} // namespace recodex
