/*
 * Runs a Firebird tool through RunAndWait with the credentials in its environment. Standard output
 * and error are each split into lines by their own LineSplitter and fed to one shared sink. The
 * sink keeps the last kTailLines lines and passes each line to the caller's callback. After the
 * run, the outcome's fields are copied into a ToolResult.
 */
#include "pipeline/FirebirdTool.h"

#include "process/WindowsArguments.h"
#include "process/RunAndWait.h"
#include "process/StopRequest.h"

#include <QByteArray>

namespace recodex {

namespace {

// Cuts one stream into lines; a line's bytes are decoded when it is whole, so
// a character split between two reads stays intact.
class LineSplitter {
public:
    template <class Sink>
    void feed(const QByteArray& chunk, Sink&& addLine)
    {
        pending_ += chunk;
        qsizetype start = 0;
        // Hands on each complete line and only then drops the consumed prefix; for example,
        // pending "a\nb" emits "a" and keeps "b" for the next chunk.
        for (qsizetype end; (end = pending_.indexOf('\n', start)) >= 0; start = end + 1)
            addLine(decode(pending_.mid(start, end - start)));
        pending_.remove(0, start);
    }
    template <class Sink>
    void finish(Sink&& addLine)
    {
        // A final line without a newline is still emitted when the stream ends.
        if (!pending_.isEmpty())
            addLine(decode(pending_));
        pending_.clear();
    }

private:
    static QString decode(QByteArray line)
    {
        // Strips the carriage return of a CRLF ending before decoding.
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromLocal8Bit(line);
    }
    QByteArray pending_;
};

} // namespace

QString ToolResult::endText() const
{
    // The checks run in a fixed order: failure to start, then a stop signal (which outranks any
    // exit code), then not finished, then a crash, and only then the exit code.
    if (!started)
        return QStringLiteral("it could not be started: %1").arg(startError);
    if (stopSignal != 0)
        return QStringLiteral("Recodex ended it on %1").arg(StopSignalName(stopSignal));
    if (!finished)
        return QStringLiteral("it did not end");
    if (crashed)
        return QStringLiteral("it crashed");
    return QStringLiteral("it ended with exit code %1").arg(exitCode);
}

QString toolParameters(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << quoteWindowsArgument(argument);
    return quoted.join(QLatin1Char(' '));
}

ToolResult RunFirebirdTool(const ToolCall& call, const std::function<void(const QString& line)>& onLine)
{
    ToolResult result;
    LineSplitter out, err;
    // Both streams share this sink, so tail keeps lines in arrival order; once it holds 13 lines,
    // the oldest is dropped.
    auto addLine = [&](const QString& line) {
        result.tail << line;
        if (result.tail.size() > ToolResult::kTailLines)
            result.tail.removeFirst();
        if (onLine)
            onLine(line);
    };

    RunOptions options;
    options.environment = {{QStringLiteral("ISC_USER"), call.user}, {QStringLiteral("ISC_PASSWORD"), call.password}};
    options.waitThroughQuit = true;
    // tmp.fbk holds every row of the database.
    options.privateFiles = true;
    options.onOutput = [&](const QByteArray& chunk, bool fromError) { (fromError ? err : out).feed(chunk, addLine); };

    RunOutcome outcome;
    RunAndWait(nullptr, call.program, toolParameters(call.arguments), false, true, &outcome, options);
    // The splitters are flushed after the run returns, so any unfinished last lines reach tail and
    // onLine before the result is filled in.
    out.finish(addLine);
    err.finish(addLine);

    result.started = outcome.started;
    result.startError = outcome.errorText;
    result.finished = outcome.finished;
    result.crashed = outcome.crashed;
    result.exitCode = outcome.exitCode;
    result.quitRequested = outcome.quitRequested;
    result.stopSignal = outcome.stopSignal;
    return result;
}

} // namespace recodex
