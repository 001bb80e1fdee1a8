// What the process tests ask the operating system about the programs they
// start: the stand-in program's path, whether a process still runs, and the
// CPU time this process has used.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <sys/types.h>
#endif

namespace recodex::testing {

// The test program's application object, created on first use: waits need an
// event loop, and the stand-in's path comes from the program's folder.
inline QCoreApplication& ensureApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// The stand-in program (StandIn.cpp), built beside the test binary.
// A program of the tests, built beside the test binaries.
inline QString testProgram(const char* name)
{
#ifdef Q_OS_WIN
    const char* suffix = ".exe";
#else
    const char* suffix = "";
#endif
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name) +
                                    QLatin1String(suffix));
}

inline QString standInProgram() { return testProgram("process_stand_in"); }

inline bool isAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0;
#endif
}

// Waits until the process has ended, letting events run (a child of this
// process is reaped there); false when it still runs after `ms`.
inline bool waitUntilGone(qint64 pid, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (isAlive(pid)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Waits until `path` exists, letting events run; false after `ms`.
inline bool waitForFile(const QString& path, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// CPU time this process has used, in seconds (clock() measures wall time on Windows).
inline double cpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
#else
    return double(std::clock()) / CLOCKS_PER_SEC;
#endif
}

} // namespace recodex::testing
