// POSIX: programs run through QProcess, never through a shell, in a session of
// their own so that no terminal is attached and none can be opened; the wait
// sleeps in a nested event loop (no polling) until the process ends.
#include "process/ProcessPlatform.h"

#include "process/CommandLine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <memory>
#include <unistd.h>

namespace recodex {

namespace {

void prepareHidden(QProcess& process, const QString& programFile, const QStringList& arguments)
{
    process.setProgram(programFile);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // A tool that asks for a password on /dev/tty would otherwise wait for an
    // answer nobody can give.
    process.setChildProcessModifier([] { ::setsid(); });
}

void discardOutput(QProcess& process)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

// Processes pending events at least once, then sleeps in an event loop until
// the process ends or the application is asked to quit. A quit request ends
// every nested loop (and makes new ones return at once), which is how the
// application's terminate flag reaches this wait.
void waitForEnd(QProcess& process)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        process.waitForFinished(-1);
        return;
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    QCoreApplication::processEvents();
    if (process.state() != QProcess::NotRunning && !QCoreApplication::closingDown())
        loop.exec();
}

} // namespace

void platformRunAndWait(OwnerWindow, const QString& programFile, const QString& parameters,
                        bool /*runAsAdministrator: no elevation without a prompt*/, bool wait,
                        bool captureOutput, RunOutcome& outcome)
{
    auto process = std::make_unique<QProcess>();
    prepareHidden(*process, programFile, splitWindowsCommandLine(parameters));

    if (!wait) {
        // Nobody will read its output, and it may outlive this process.
        discardOutput(*process);
        outcome.started = process->startDetached(&outcome.processId);
        if (!outcome.started)
            outcome.errorText = process->errorString();
        return;
    }

    // Uncaptured output goes nowhere, so a chatty program never blocks on a
    // pipe; captured output is drained by the event loop as it arrives.
    if (!captureOutput)
        discardOutput(*process);
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(-1)) {
        outcome.errorText = process->errorString();
        return;
    }
    outcome.started = true;
    outcome.processId = process->processId();

    waitForEnd(*process);

    if (captureOutput) {
        outcome.standardOutput = process->readAllStandardOutput();
        outcome.standardError = process->readAllStandardError();
    }
    if (process->state() == QProcess::NotRunning) {
        outcome.finished = true;
        outcome.crashed = process->exitStatus() == QProcess::CrashExit;
        outcome.exitCode = outcome.crashed ? -1 : process->exitCode();
        return;
    }
    // The application is terminating and the program is still running: leave
    // it running. Destroying the QProcess would kill it, so it is handed over
    // to delete itself once the program ends (or never, if this process ends
    // first).
    QProcess* running = process.release();
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
}

void platformOpenDocument(const QString& target, const QString& /*parameters*/)
{
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({target});
    opener.setStandardInputFile(QProcess::nullDevice());
    discardOutput(opener);
    opener.startDetached();
}

} // namespace recodex
