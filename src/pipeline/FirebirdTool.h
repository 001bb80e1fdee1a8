// One run of a Firebird command-line tool (gfix, gbak) for the rebuild steps:
// started through RunAndWait with the user name and password in the tool's
// environment (ISC_USER, ISC_PASSWORD), never on its command line where every
// local user can read them; its output read line by line as it comes; its
// end waited for even when the application is asked to quit meanwhile.
//
// It judges nothing: the caller decides what an exit status or a line means.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace recodex {

struct ToolCall {
    QString program;
    // Each becomes one argument, quoted as needed: paths with blanks or
    // quotes arrive whole.
    QStringList arguments;
    QString user;
    QString password;
};

struct ToolResult {
    bool started = false;
    QString startError; // why it could not be started
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    bool quitRequested = false;
    // A stop request ended the tool (its signal), whatever its exit code says.
    int stopSignal = 0;
    // The last lines it wrote, standard output and error in the order they
    // arrived (at most kTailLines).
    QStringList tail;

    static constexpr int kTailLines = 12;
    bool succeeded() const { return started && finished && !crashed && exitCode == 0 && stopSignal == 0; }
    // "exit code 1", "a crash", "could not be started: ...", "Recodex ended it on SIGTERM"
    QString endText() const;
};

// The parameter text RunAndWait receives for `arguments`.
QString toolParameters(const QStringList& arguments);

// Runs the tool to its end (a stop request ends it: StopRequest.h); files it
// creates are readable by their owner only. `onLine` sees every line of output (without its
// line break) as it arrives.
ToolResult RunFirebirdTool(const ToolCall& call, const std::function<void(const QString& line)>& onLine);

} // namespace recodex
