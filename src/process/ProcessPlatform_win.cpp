// Windows: a program whose output a caller reads (an outcome or an output
// callback) runs through CreateProcess (QProcess, PipedRun.cpp) with its
// streams on pipes, hidden and without a console of its own. Every other
// start goes through the shell (ShellExecuteExW), hidden, as does a start
// with elevation, which only the shell can ask for; its output cannot be read,
// as the shell start gives no pipes. Its wait sleeps in a nested event loop
// woken by the process handle becoming signalled, so it neither polls nor
// mistakes an exit code of 259 (STILL_ACTIVE) for a program that is still
// running. The shell passes this process's environment on, so extra
// variables are set here for the moment of the start. A waited-for program
// joins a job object that ends its members when this process ends, so none is
// left working on files nobody watches any more.
#include "process/ProcessPlatform.h"

#include "common/WindowsError.h"
#include "process/PipedRun.h"
#include "process/StopRequest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QWinEventNotifier>

#include <algorithm>
#include <memory>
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

// The job whose members end with this process: its only handle is this
// process's, never closed, so the system closes it (and ends the members) as
// this process ends, however it ends. Null where no job can be made.
HANDLE endsWithThisProcess()
{
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (!made)
            return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            ::CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

// Ties a started program to this process's life. Tried, not required: a
// program already in a job that forbids leaving it stays as it is (Windows 8
// and later nest jobs, so that is rare).
void tieToThisProcess(HANDLE process)
{
    if (HANDLE job = endsWithThisProcess())
        ::AssignProcessToJobObject(job, process);
}

bool hasEnded(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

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
    processEventsBeforeWait();
    if (!hasEnded(process) && !QCoreApplication::closingDown())
        loop.exec();
    return !hasEnded(process);
}

QString lastErrorText() { return windowsErrorText(::GetLastError()); }

// CreateProcess hands every inheritable handle of this process to a program
// started with inheritance on, as QProcess starts it for the pipes. A
// database file or lock the client library opened inheritable would then live
// on in the program for as long as it runs. The program gets its three
// standard handles only: the start goes through an extended start-up record
// listing them, kept here until the start is done.
class OwnHandlesOnly {
public:
    OwnHandlesOnly() = default;
    ~OwnHandlesOnly()
    {
        if (list_)
            ::DeleteProcThreadAttributeList(list_);
    }
    OwnHandlesOnly(const OwnHandlesOnly&) = delete;
    OwnHandlesOnly& operator=(const OwnHandlesOnly&) = delete;

    void apply(QProcess::CreateProcessArguments& arguments)
    {
        const STARTUPINFOW given = *arguments.startupInfo;
        if (list_) {
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
        handles_.clear();
        for (HANDLE handle : {given.hStdInput, given.hStdOutput, given.hStdError})
            if (handle && handle != INVALID_HANDLE_VALUE &&
                std::find(handles_.begin(), handles_.end(), handle) == handles_.end())
                handles_.push_back(handle);
        if (handles_.empty()) {
            arguments.inheritHandles = false;
            return;
        }
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.assign(size, 0);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            return;
        extended_ = STARTUPINFOEXW{};
        extended_.StartupInfo = given;
        extended_.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        extended_.lpAttributeList = list_;
        arguments.startupInfo = &extended_.StartupInfo;
        arguments.flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    STARTUPINFOEXW extended_{};
};

bool isCrashStatus(DWORD code)
{
    // An NTSTATUS of severity "error" (0xC0000005 access violation,
    // 0xC0000409 stack buffer overrun, ...): how Windows ends a crashed program.
    return (code & 0xC0000000u) == 0xC0000000u;
}

} // namespace

void preparePipedProcess(QProcess& process, const QString& parameters, const RunOptions&, bool)
{
    // The parameter text reaches the program as written; its own runtime
    // splits it, as it would split the shell's.
    process.setNativeArguments(parameters);
    auto start = std::make_shared<OwnHandlesOnly>();
    process.setCreateProcessArgumentsModifier([start](QProcess::CreateProcessArguments* arguments) {
        // No console: none to show, and none shared with this program's, so
        // a tool neither writes into it nor gets its Ctrl+C.
        arguments->flags |= CREATE_NO_WINDOW;
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = SW_HIDE;
        start->apply(*arguments);
    });
}

void pipedProcessStarted(QProcess& process)
{
    const HANDLE handle = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                        static_cast<DWORD>(process.processId()));
    if (!handle)
        return;
    tieToThisProcess(handle);
    ::CloseHandle(handle);
}

void askToEnd(QProcess& process)
{
    // Nothing to ask a program without a console or window of its own with.
    process.kill();
}

bool exitCodeMeansCrash(int exitCode) { return isCrashStatus(static_cast<DWORD>(exitCode)); }

void platformRunAndWait(OwnerWindow owner, const QString& programFile, const QString& parameters,
                        bool runAsAdministrator, bool wait, bool captureOutput, const RunOptions& options,
                        RunOutcome& outcome)
{
    if (wait && (captureOutput || options.onOutput) && !runAsAdministrator) {
        runPiped(programFile, parameters, captureOutput, options, outcome);
        return;
    }
    // The shell would open the current folder for an empty name.
    if (programFile.trimmed().isEmpty()) {
        outcome.errorText = QStringLiteral("No program to start");
        return;
    }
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
    tieToThisProcess(process.get());

    outcome.quitRequested = waitForEnd(process.get(), outcome);
    if (outcome.quitRequested && options.waitThroughQuit)
        ::WaitForSingleObject(process.get(), INFINITE);

    DWORD code = 0;
    if (hasEnded(process.get()) && ::GetExitCodeProcess(process.get(), &code)) {
        outcome.finished = true;
        outcome.crashed = isCrashStatus(code);
        outcome.exitCode = outcome.crashed ? -1 : static_cast<int>(code);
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
