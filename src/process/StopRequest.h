// A request from the operating system to stop: SIGINT (Ctrl-C), SIGTERM and
// SIGHUP on POSIX; on Windows the console's Ctrl-C and Ctrl-Break (as
// SIGINT), the closing of its window (as SIGHUP), logoff and shutdown (as
// SIGTERM). Once the handlers are installed these no longer end the process
// on the spot: the first request is recorded, and whatever runs finds out and
// stops in order (a started program is ended, a database statement is
// cancelled, the step puts back what it changed), so that the program can say
// what state it left and exit with 128 + the signal's number, as a shell
// reports a program the signal ended.
//
// Three ways to hear of a request, for three kinds of waiting:
// - StopSignal() polled between pieces of work (rows, statements, tools);
// - listeners, called on a thread of their own as soon as the request
//   arrives, for what blocks the main thread (a statement in progress);
// - TStopNotifier::stopRequested, emitted on the main thread through its
//   event loop, for what sleeps in the event loop (the wait for a program).
// A second request changes nothing: the first one is being carried out.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace recodex {

// The numbers POSIX gives the signals; the Windows console's events are
// reported under them too.
inline constexpr int kSignalHangUp = 1;
inline constexpr int kSignalInterrupt = 2;
inline constexpr int kSignalTerminate = 15;

// Installs the handlers, once (later calls do nothing). Call from the main
// thread after the application object exists.
void InstallStopSignals();

// Makes a request that arrives before InstallStopSignals wait for it instead
// of ending the process, and keeps the signals away from every thread started
// from here on (a library's, the toolkit's). Call first thing on the main
// thread of a program that installs the handlers on every path, before any
// other thread starts.
void HoldStopSignals();

// The signal of the first request since the start (or since
// ResetStopRequest), or 0.
int StopSignal();
inline bool StopRequested() { return StopSignal() != 0; }
// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
QString StopSignalName(int signal);
// 128 + the signal's number.
int StopExitStatus(int signal);

// Called with the signal on the handler's thread, not on the main thread
// (with RequestStop, on its caller's); must be thread-safe and quick. Listeners stay for the life of the process.
void AddStopListener(std::function<void(int signal)> listener);

// Records a request as a signal would (the listeners and the notifier hear
// of it the same way); for tests that stop at a chosen point.
void RequestStop(int signal);
// Forgets a request, so that the next piece of work runs; for tests.
void ResetStopRequest();

class TStopNotifier : public QObject {
    Q_OBJECT
public:
    // Created on first use; lives on the thread that first asked for it (the
    // main thread) for the life of the process.
    static TStopNotifier& instance();

signals:
    void stopRequested(int signal);

private:
    TStopNotifier() = default;
};

} // namespace recodex
