// A program run as a child process and measured; see MeasuredRun.h.
#include "MeasuredRun.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace recodex::bench {

namespace {

// The wait between two samples of the child's peak memory, and so also the longest a line can wait
// in the pipe before it is timed.
constexpr int kSampleMs = 10;
constexpr qsizetype kErrorTail = 16 * 1024;

// Returns the kB figure of the VmHWM line, e.g. "VmHWM:\t  52340 kB" gives 52340 after the prefix
// is cut, trimmed and split. It returns -1 when the file cannot be opened or has no such line, and
// -1 never raises ownPeakKb.
qint64 peakOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Closes the descriptor it holds on every path.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    Fd read, write;
    bool open()
    {
        int fds[2];
        // With close-on-exec, the child keeps only the copies dup2 puts on 1 and 2. The read ends
        // then see their end only when those copies close.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

// Reads what the descriptor holds now; false at its end.
bool drain(int fd, QByteArray& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // True when the pipe is merely empty for now. False at end of file (read gives 0) or on
        // any other error, after which that pipe is no longer read.
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace

// Lines are stored in arrival order, so the first match is the earliest.
double MeasuredRun::lineAt(const QByteArray& prefix) const
{
    for (const TimedLine& line : lines)
        if (line.text.startsWith(prefix))
            return line.seconds;
    return -1;
}

MeasuredRun runMeasured(const QString& program, const QStringList& arguments)
{
    MeasuredRun run;
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<std::string> owned{program.toStdString()};
    for (const QString& argument : arguments)
        owned.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& s : owned)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    Pipe out, err;
    if (!out.open() || !err.open())
        return run;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::dup2(out.write.get(), STDOUT_FILENO);
        ::dup2(err.write.get(), STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent's write ends must close, or the read ends would never reach their end.
    out.write.reset();
    err.write.reset();
    ::fcntl(out.read.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(err.read.get(), F_SETFL, O_NONBLOCK);
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };

    QByteArray pending, errors;
    bool outOpen = true, errOpen = true;
    // Each complete line gets the time it was split off. A partial line stays in pending until its
    // break arrives.
    const auto takeLines = [&] {
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            run.lines.push_back({elapsed(), pending.left(end)});
            pending.remove(0, end + 1);
        }
    };
    int status = 0;
    rusage usage{};
    for (;;) {
        // Sampled before wait4, because once the child is reaped its /proc entry is gone.
        const qint64 peak = peakOf(pid);
        if (peak > run.ownPeakKb)
            run.ownPeakKb = peak;
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
        pollfd fds[2] = {{outOpen ? out.read.get() : -1, POLLIN, 0}, {errOpen ? err.read.get() : -1, POLLIN, 0}};
        // Poll caps the wait at kSampleMs while the child runs; a descriptor of -1 is ignored by
        // poll. Once the child has exited, the last drain does not wait.
        if (ended != pid)
            ::poll(fds, 2, kSampleMs);
        // After the exit, what is left in the pipes is read without waiting
        // for their end: a tool the program left behind may still hold them.
        if (outOpen)
            outOpen = drain(out.read.get(), pending);
        if (errOpen) {
            errOpen = drain(err.read.get(), errors);
            // The error text is trimmed only past 32 KiB, to its last 16 KiB. This bounds memory
            // without copying on every read.
            if (errors.size() > 2 * kErrorTail)
                errors = errors.right(kErrorTail);
        }
        takeLines();
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
    }
    run.seconds = elapsed();
    // A last line without a line break is kept, stamped with the exit time.
    if (!pending.isEmpty())
        run.lines.push_back({run.seconds, pending});
    run.errorTail = errors.right(kErrorTail);
    // ru_maxrss is in kB on Linux.
    run.treePeakKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace recodex::bench
