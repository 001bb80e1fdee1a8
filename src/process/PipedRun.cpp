#include "process/PipedRun.h"

#include "process/StopRequest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <memory>

namespace recodex {

namespace {

// How long a program asked to end by a stop request may take before it is killed.
constexpr int kStopGraceMs = 5000;

// Ends the program for a stop request: asked to end, killed after the grace
// period. The timer belongs to the process object, so it goes with it.
void endForStop(QProcess& process, int signal, RunOutcome& outcome)
{
    if (outcome.stopSignal != 0 || process.state() == QProcess::NotRunning)
        return;
    outcome.stopSignal = signal;
    askToEnd(process);
    QTimer::singleShot(kStopGraceMs, &process, [&process] {
        if (process.state() != QProcess::NotRunning)
            process.kill();
    });
}

// Processes pending events at least once, then sleeps in an event loop until
// the process ends or the application is asked to quit. A quit request ends
// every nested loop (and makes new ones return at once), which is how the
// application's terminate flag reaches this wait. A stop request ends the
// program and waits for it. Returns whether the wait ended for a quit request
// while the process was still running.
bool waitForEnd(QProcess& process, RunOutcome& outcome)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (const int signal = StopSignal())
            endForStop(process, signal, outcome);
        process.waitForFinished(-1);
        return false;
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    const QMetaObject::Connection stop = QObject::connect(&TStopNotifier::instance(), &TStopNotifier::stopRequested,
                                                          &process, [&process, &outcome](int signal) {
                                                              endForStop(process, signal, outcome);
                                                          });
    // A request that came before this wait began.
    if (const int signal = StopSignal())
        endForStop(process, signal, outcome);
    processEventsBeforeWait();
    if (process.state() != QProcess::NotRunning && !QCoreApplication::closingDown())
        loop.exec();
    // A quit request ended the loop while the stopped program was ending.
    if (outcome.stopSignal != 0 && process.state() != QProcess::NotRunning && !process.waitForFinished(kStopGraceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
    QObject::disconnect(stop);
    // Only a quit request ends the loop while the process still runs. One
    // that arrives in the same instant as the process's end is seen by the
    // next wait, which then returns at once.
    return process.state() != QProcess::NotRunning;
}

// Moves what the process has written so far into the outcome and to the
// caller's callback.
void drain(QProcess& process, bool keep, const RunOptions& options, RunOutcome& outcome)
{
    for (const bool fromError : {false, true}) {
        process.setReadChannel(fromError ? QProcess::StandardError : QProcess::StandardOutput);
        const QByteArray chunk = process.readAll();
        if (chunk.isEmpty())
            continue;
        if (keep)
            (fromError ? outcome.standardError : outcome.standardOutput) += chunk;
        if (options.onOutput)
            options.onOutput(chunk, fromError);
    }
}

} // namespace

void processEventsBeforeWait()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

void discardOutput(QProcess& process)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

void configureProcess(QProcess& process, const QString& programFile, const QString& parameters,
                      const RunOptions& options, bool waited)
{
    process.setProgram(programFile);
    preparePipedProcess(process, parameters, options, waited);
    if (!options.environment.empty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : options.environment)
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }
    process.setStandardInputFile(QProcess::nullDevice());
}

void runPiped(const QString& programFile, const QString& parameters, bool captureOutput, const RunOptions& options,
              RunOutcome& outcome)
{
    auto process = std::make_unique<QProcess>();
    configureProcess(*process, programFile, parameters, options, true);

    // Unread output goes nowhere, so a chatty program never blocks on a pipe;
    // read output is drained as it arrives, by the event loop or by the
    // blocking wait.
    const bool readOutput = captureOutput || bool(options.onOutput);
    if (readOutput) {
        QProcess* p = process.get();
        auto onReady = [p, captureOutput, &options, &outcome] { drain(*p, captureOutput, options, outcome); };
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, onReady);
        QObject::connect(p, &QProcess::readyReadStandardError, p, onReady);
    } else {
        discardOutput(*process);
    }
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(-1)) {
        outcome.errorText = process->errorString();
        return;
    }
    outcome.started = true;
    outcome.processId = process->processId();
    pipedProcessStarted(*process);

    outcome.quitRequested = waitForEnd(*process, outcome);
    if (outcome.quitRequested && options.waitThroughQuit)
        process->waitForFinished(-1);

    if (readOutput) {
        drain(*process, captureOutput, options, outcome);
        // The callbacks refer to this call's options and outcome.
        process->disconnect();
    }
    if (process->state() == QProcess::NotRunning) {
        outcome.finished = true;
        outcome.crashed = process->exitStatus() == QProcess::CrashExit || exitCodeMeansCrash(process->exitCode());
        outcome.exitCode = outcome.crashed ? -1 : process->exitCode();
        return;
    }
    // The application is terminating and the program is still running: leave
    // it running. Destroying the QProcess would kill it, so it is handed over
    // to delete itself once the program ends (or never, if this process ends
    // first).
    QProcess* running = process.release();
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    if (readOutput) {
        // Nobody reads its output any more; a full pipe must not stall it.
        auto discard = [running] {
            running->readAllStandardOutput();
            running->readAllStandardError();
        };
        QObject::connect(running, &QProcess::readyReadStandardOutput, running, discard);
        QObject::connect(running, &QProcess::readyReadStandardError, running, discard);
    }
}

} // namespace recodex
