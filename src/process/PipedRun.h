// A run whose output is read: the program starts through QProcess with its
// standard streams on pipes (standard input on the null device), and the
// wait sleeps in a nested event loop (no polling) until the program ends,
// reading its output as it arrives; a stop request (StopRequest.h) ends the
// program. Shared by the platforms: POSIX runs every waited-for program this
// way; Windows those whose output a caller reads, since its shell start gives
// no pipes.
#pragma once

#include "process/RunAndWait.h"

class QProcess;

namespace recodex {

// Starts `programFile` with `parameters` and waits as RunAndWait describes,
// filling `outcome`; the output is kept only with `captureOutput`.
void runPiped(const QString& programFile, const QString& parameters, bool captureOutput, const RunOptions& options,
              RunOutcome& outcome);

// Sets up a start of `programFile`: its arguments and hidden start (the
// platform hook below), the environment of `options`, and standard input on
// the null device. `waited`: the program is waited for, so it must not
// outlive this process (a program started to live on, such as a browser, must).
void configureProcess(QProcess& process, const QString& programFile, const QString& parameters,
                      const RunOptions& options, bool waited);
// Sends both output streams of a start to the null device.
void discardOutput(QProcess& process);

// A wait's first look at pending events, before it sleeps in a nested event
// loop. Closing the last window posts the application's quit request, and a
// nested loop drops every quit request still posted as it starts: one posted
// during this look is delivered here, so that the wait and every loop after
// it end as asked (else the application, its window gone, never quits).
void processEventsBeforeWait();

// Platform hooks, one implementation per platform (ProcessPlatform_*.cpp):
// hands `parameters` to the program as the platform passes arguments, and
// starts it hidden and detached from this process's terminal or console,
// with the file rights `options` asks for, and tied to this process's life
// when `waited`.
void preparePipedProcess(QProcess& process, const QString& parameters, const RunOptions& options, bool waited);
// Called once a waited-for program has started (Windows ties it to this
// process's life here, as only a started program can be).
void pipedProcessStarted(QProcess& process);
// Asks a running program to end for a stop request (POSIX: SIGTERM;
// Windows: it is ended at once, as a program without a console of its own
// hears no Ctrl-C).
void askToEnd(QProcess& process);
// Whether an exit code QProcess calls normal is how the platform reports a
// crash (Windows: an NTSTATUS error such as an access violation).
bool exitCodeMeansCrash(int exitCode);

} // namespace recodex
