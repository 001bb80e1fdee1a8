// The tools unit: RunAndWait starts a command-line program hidden and waits for
// it while the application's events keep flowing; OpenDocument hands a document
// or web address to the desktop; IsBlankText and SpaceString are the text
// routines the others use. Nothing here interprets a program's output or exit
// code: a caller that cares asks for a RunOutcome and decides itself.
// All routines are meant for the user-interface (main) thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace recodex {

// A native window that owns any UI the system shows for a start (Windows:
// an HWND); may be nullptr. Not used on POSIX.
using OwnerWindow = void*;

// What became of one RunAndWait call, for callers that want to know.
struct RunOutcome {
    // False: the program could not be started; errorText says why.
    bool started = false;
    QString errorText;
    // Operating-system id of the started process; 0 when unknown.
    qint64 processId = 0;
    // True when the wait saw the program end. False when not waiting, or when
    // the wait ended early because the application is terminating; the
    // program then keeps running.
    bool finished = false;
    // The application was asked to quit while the program was waited for
    // (or before the wait began). With RunOptions::waitThroughQuit the
    // program has ended all the same.
    bool quitRequested = false;
    // Valid when finished: the exit code, or whether a crash ended it (POSIX:
    // a signal; Windows: an error status such as an access violation, which
    // the exit code then does not show).
    int exitCode = -1;
    bool crashed = false;
    // A stop was requested (StopRequest.h) while the program was waited for,
    // so the wait ended the program: the request's signal, or 0. Its exit
    // code then says nothing about its work.
    int stopSignal = 0;
    // What the program wrote to its standard output and error while waited
    // for. Never captured without a wait, nor on Windows for a start with
    // elevation, which only the shell can make and which gives no pipes.
    QByteArray standardOutput;
    QByteArray standardError;
};

// What a caller may add to a RunAndWait call beyond the design's arguments.
struct RunOptions {
    // Set in the program's environment on top of this process's own (an
    // empty value is set as empty). This keeps secrets such as passwords off
    // the command line, which every local user can read.
    std::vector<std::pair<QString, QString>> environment;
    // Called on the calling thread with each piece of output as it arrives
    // while the program is waited for; the pieces are also collected in the
    // outcome when one is asked for. Not for a Windows start with elevation
    // (see RunOutcome).
    std::function<void(const QByteArray& chunk, bool fromStandardError)> onOutput;
    // A quit request ends the event processing but not the wait: the call
    // blocks until the program has ended, so that a caller never leaves a
    // program running unwaited. RunOutcome::quitRequested tells.
    bool waitThroughQuit = false;
    // Files the program creates are readable and writable by their owner
    // only (POSIX: the program's umask is 077). Windows: files take the
    // rights of their folder, as always.
    bool privateFiles = false;
};

// Starts `programFile` hidden with `parameters` (one text, split into
// arguments by the rules of a Windows command line: blanks separate, double
// quotes group, backslashes escape quotes; no shell is involved anywhere, so
// no character of it can change what runs). The program inherits the current
// directory. With `wait`, processes pending events at least once and then
// sleeps in the event loop until the program ends or the application is asked
// to quit (QCoreApplication::quit/exit, or while it closes down); without a
// QCoreApplication it blocks until the end. A program that cannot be started
// makes the call return at once; nothing is reported unless `outcome` asks.
// A program whose output is read (an outcome or an output callback) starts
// with its standard input on the null device, its output on pipes, and none
// of this process's other descriptors or handles.
// A stop request (StopRequest.h) during the wait ends the program: asked
// first (POSIX: SIGTERM; Windows: TerminateProcess, as a program without a
// console of its own hears no Ctrl-C), killed if it has not ended a few
// seconds later; the call returns once it has ended. A waited-for program
// does not outlive this process (POSIX: it gets SIGTERM should this process
// die first; Windows: it is in a job that ends with this process), so none is
// left working on files nobody watches any more.
// POSIX: every program runs so, in a session of its own (no terminal, so a
// Ctrl-C reaches only this process, which decides), and `runAsAdministrator`
// is ignored (there is no shell elevation; the program runs with this
// process's rights). Windows: through CreateProcess without a console of its
// own; a program whose output nobody reads, or one to run elevated, starts
// through the shell (ShellExecuteExW), hidden.
void RunAndWait(OwnerWindow owner, const QString& programFile, const QString& parameters, bool runAsAdministrator,
                bool wait, RunOutcome* outcome = nullptr);
void RunAndWait(OwnerWindow owner, const QString& programFile, const QString& parameters, bool runAsAdministrator,
                bool wait, RunOutcome* outcome, const RunOptions& options);

// The parameter text OpenDocument passes: each argument double-quoted, a
// blank argument (IsBlankText) replaced by one blank, the eight items joined
// by single blanks.
QString OpenDocumentParameters(const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                               const QString& a5, const QString& a6, const QString& a7, const QString& a8);

// Opens `target` (document, program or web address) with the desktop's
// "open" action; failures are not reported. POSIX: `xdg-open target`, started
// detached and without a shell; the desktop opener takes no further
// arguments, so the eight texts have no effect there.
void OpenDocument(const QString& target, const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                  const QString& a5, const QString& a6, const QString& a7, const QString& a8);

// True when `text` is empty or consists of U+0020 blanks only (a tab or a
// line break is not blank).
bool IsBlankText(const QString& text);

// `count` U+0020 blanks; empty for a count of 0 or less.
QString SpaceString(int count);

} // namespace recodex
