// Runs a script stream statement by statement and reports each statement
// that fails, as `recodex exec` does and the conversion's script steps may:
// a failing statement is reported with its line, the error and its text as
// the dialect shows it (passwords hidden), and the run goes on with the next,
// unless it is to stop at the first failure. A client-side command that fails
// (CONNECT, COMMIT ...) is reported like a statement the server refused. A
// fault the reader cannot move past (a character the lexer rejects) is
// reported once and ends the run; so is a statement the script ends inside
// (no terminator), which is not run, as isql refuses it. A failure after
// which no statement can succeed (the script's ErrorEndsRun: a lost
// connection, a full disk) and a BreakExec stop the run at once. It does not open files (ScriptFile.h) or
// connections, and commits nothing.
#pragma once

#include <QString>

#include <functional>

class QIODevice;

namespace recodex {

class TDataScript;

struct TStatementFailure {
    qint64 line = 0;   // 1-based line where the statement begins
    QString message;   // the error's message
    QString statement; // the statement trimmed, as the dialect shows it; empty when unknown
};
using TStatementFailureReport = std::function<void(const TStatementFailure& failure)>;
// After each statement that the run goes on from, failed or not: the
// script's StartPos tells how far the run has come (a restore's progress).
using TStatementProgress = std::function<void(const TDataScript& script)>;

// Runs the script over the stream with its own BeforeExecute and OnError
// handlers, which it puts back when it ends. Returns true when every
// statement succeeded. A silent abort ends the run as a failure; other errors
// outside a statement (a missing connection, an unreadable stream) propagate.
// The script's own BailOnError stops the run as stopAtFirstFailure does;
// stopped, when given, tells whether a failure or a break stopped the run
// (a script cut short does not: what ran before it stands, as in isql).
bool runScriptStatements(TDataScript& script, QIODevice& stream, bool stopAtFirstFailure,
                         const TStatementFailureReport& report, const TStatementProgress& progress = {},
                         bool* stopped = nullptr);

// Reads the script's statements as a run reads them (its SQL, or the stream
// it was given) and runs none of them: each statement's text, comment-only
// ones included, goes to visit with the 0-based line it begins on. What a
// run would meet before a statement runs (a script cut short, a character
// the lexer rejects) is raised. Returns the number of statements handed on,
// as a run's ExecuteNext counts them.
using TStatementVisit = std::function<void(const QString& sql, qint64 line)>;
qint64 scanScriptStatements(TDataScript& script, const TStatementVisit& visit);

} // namespace recodex
