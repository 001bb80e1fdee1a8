// POSIX: programs run through QProcess (PipedRun.cpp), never through a shell,
// in a session of their own so that no terminal is attached and none can be
// opened, and without the descriptors of this process.
#include "process/ProcessPlatform.h"

#include "process/WindowsArguments.h"
#include "process/PipedRun.h"
#include "process/StopSignals.h"

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recodex {

namespace {

// The client library keeps database files open with a lock on them; a
// started program that inherited such a descriptor would hold the lock for
// as long as it lives (a browser started by the desktop opener may live for
// days), and the next attach of that database would be refused. Marked
// close-on-exec rather than closed, so that Qt's own pipe still reports a
// failed exec. Runs in the child between fork and exec (only async-signal-safe
// calls), and in this process before a detached start, whose child Qt runs
// no modifier in; the flag matters only at an exec, which this process never
// does.
void closeInheritedOnExec()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    rlimit limit{};
    int highest = 4096;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    for (int fd = 3; fd < highest; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// A detached start forks from the calling thread, whose stop signals may be
// blocked (StopSignals_posix.cpp): the program is started with them
// unblocked, and the thread's mask is put back afterwards.
class StopSignalsUnblockedForStart {
public:
    StopSignalsUnblockedForStart()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &set, &saved_);
    }
    ~StopSignalsUnblockedForStart() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    StopSignalsUnblockedForStart(const StopSignalsUnblockedForStart&) = delete;
    StopSignalsUnblockedForStart& operator=(const StopSignalsUnblockedForStart&) = delete;

private:
    sigset_t saved_{};
};

} // namespace

void preparePipedProcess(QProcess& process, const QString& parameters, const RunOptions& options, bool waited)
{
    process.setArguments(splitWindowsCommandLine(parameters));
    // A tool that asks for a password on /dev/tty would otherwise wait for an
    // answer nobody can give.
    const pid_t parent = ::getpid();
    const bool privateFiles = options.privateFiles;
    process.setChildProcessModifier([parent, waited, privateFiles] {
        UnblockStopSignals();
        ::setsid();
        if (waited) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent died before the request took effect.
            if (::getppid() != parent)
                ::raise(SIGTERM);
        }
        if (privateFiles)
            ::umask(077);
        closeInheritedOnExec();
    });
}

void pipedProcessStarted(QProcess&)
{
    // The child tied itself to this process before its exec.
}

void askToEnd(QProcess& process) { process.terminate(); }

bool exitCodeMeansCrash(int)
{
    // A signal is the only crash here, and QProcess reports it itself.
    return false;
}

void platformRunAndWait(OwnerWindow, const QString& programFile, const QString& parameters,
                        bool /*runAsAdministrator: no elevation without a prompt*/, bool wait, bool captureOutput,
                        const RunOptions& options, RunOutcome& outcome)
{
    if (wait) {
        runPiped(programFile, parameters, captureOutput, options, outcome);
        return;
    }
    // Nobody will read its output, and it may outlive this process.
    QProcess process;
    configureProcess(process, programFile, parameters, options, false);
    discardOutput(process);
    closeInheritedOnExec();
    const StopSignalsUnblockedForStart unblocked;
    outcome.started = process.startDetached(&outcome.processId);
    if (!outcome.started)
        outcome.errorText = process.errorString();
}

void platformOpenDocument(const QString& target, const QString& /*parameters*/)
{
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({target});
    opener.setStandardInputFile(QProcess::nullDevice());
    discardOutput(opener);
    closeInheritedOnExec();
    const StopSignalsUnblockedForStart unblocked;
    opener.startDetached();
}

} // namespace recodex
