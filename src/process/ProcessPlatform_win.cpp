// Windows: programs start through the shell (ShellExecuteExW) hidden; the wait
// sleeps in a nested event loop woken by the process handle becoming signalled,
// so it neither polls nor mistakes an exit code of 259 (STILL_ACTIVE) for a
// program that is still running. Output cannot be captured: the shell start
// gives no pipes. The shell passes this process's environment on, so extra
// variables are set here for the moment of the start.
#include "process/ProcessPlatform.h"

#include "process/StopRequest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWinEventNotifier>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace recodex {

namespace {

// Closes the process handle on every path.
class ProcessHandle {
public:
    explicit ProcessHandle(HANDLE handle) : handle_(handle) {}
    ~ProcessHandle()
    {
        if (handle_)
            ::CloseHandle(handle_);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Sets variables in this process's environment for the lifetime of the
// object and puts the previous values back. The process environment is
// shared by all threads; RunAndWait runs on the user-interface thread only.
class EnvironmentOverride {
public:
    explicit EnvironmentOverride(const std::vector<std::pair<QString, QString>>& variables)
    {
        for (const auto& [name, value] : variables) {
            const std::wstring wname = name.toStdWString();
            saved_.push_back({wname, current(wname)});
            ::SetEnvironmentVariableW(wname.c_str(), value.toStdWString().c_str());
        }
    }
    ~EnvironmentOverride()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            ::SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    static std::optional<std::wstring> current(const std::wstring& name)
    {
        const DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (size == 0)
            return std::nullopt;
        std::wstring value(size, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), size);
        value.resize(length);
        return value;
    }

    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

bool hasEnded(HANDLE process)
{
    return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// Ends the program for a stop request. A program started through the shell
// has no console of this process's to hear a Ctrl-C from, so it is ended at once.
void endForStop(HANDLE process, int signal, RunOutcome& outcome)
{
    if (outcome.stopSignal != 0 || hasEnded(process))
        return;
    outcome.stopSignal = signal;
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
}

// Processes pending events at least once, then sleeps in an event loop until
// the process ends or the application is asked to quit (a quit request ends
// every nested loop and makes new ones return at once); a stop request ends
// the program. Returns whether the wait ended for a quit request while the
// process was still running.
bool waitForEnd(HANDLE process, RunOutcome& outcome)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (const int signal = StopSignal())
            endForStop(process, signal, outcome);
        ::WaitForSingleObject(process, INFINITE);
        return false;
    }
    QWinEventNotifier notifier(process);
    QEventLoop loop;
    QObject::connect(&notifier, &QWinEventNotifier::activated, &loop, &QEventLoop::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    QObject::connect(&TStopNotifier::instance(), &TStopNotifier::stopRequested, &loop,
                     [process, &outcome, &loop](int signal) {
                         endForStop(process, signal, outcome);
                         loop.quit();
                     });
    if (const int signal = StopSignal())
        endForStop(process, signal, outcome);
    QCoreApplication::processEvents();
    if (!hasEnded(process) && !QCoreApplication::closingDown())
        loop.exec();
    return !hasEnded(process);
}

QString lastErrorText()
{
    const DWORD code = ::GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("Error %1").arg(code);
    if (buffer)
        ::LocalFree(buffer);
    return text;
}

} // namespace

void platformRunAndWait(OwnerWindow owner, const QString& programFile, const QString& parameters,
                        bool runAsAdministrator, bool wait, bool /*captureOutput*/,
                        const RunOptions& options, RunOutcome& outcome)
{
    const std::wstring file = programFile.toStdWString();
    const std::wstring params = parameters.toStdWString();

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(SHELLEXECUTEINFOW);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI; // 0x540
    info.hwnd = static_cast<HWND>(owner);
    info.lpVerb = runAsAdministrator ? L"runas" : nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;

    {
        const EnvironmentOverride environment(options.environment);
        if (!::ShellExecuteExW(&info)) {
            outcome.errorText = lastErrorText();
            return;
        }
    }
    outcome.started = true;
    // A start handled by an already running program (DDE) yields no process;
    // there is nothing to wait for then.
    ProcessHandle process(info.hProcess);
    if (!process.get())
        return;
    outcome.processId = ::GetProcessId(process.get());
    if (!wait)
        return;

    outcome.quitRequested = waitForEnd(process.get(), outcome);
    if (outcome.quitRequested && options.waitThroughQuit)
        ::WaitForSingleObject(process.get(), INFINITE);

    DWORD code = 0;
    if (hasEnded(process.get()) && ::GetExitCodeProcess(process.get(), &code)) {
        outcome.finished = true;
        outcome.exitCode = static_cast<int>(code);
    }
}

void platformOpenDocument(const QString& target, const QString& parameters)
{
    const std::wstring file = target.toStdWString();
    const std::wstring params = parameters.toStdWString();
    // No window of this library's own to pass: the system's window is owned
    // by the application layer, and the shell needs none to open a target.
    ::ShellExecuteW(nullptr, L"open", file.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL);
}

} // namespace recodex
