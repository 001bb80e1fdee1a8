// Runs a script stream statement by statement and reports each statement
// that fails, as `recodex exec` does and the conversion's script steps may:
// a failing statement is reported with its line, the error and its text as
// the dialect shows it (passwords hidden), and the run goes on with the next,
// unless it is to stop at the first failure. A client-side command that fails
// (CONNECT, COMMIT ...) is reported like a statement the server refused. A
// fault the reader cannot move past (a character the lexer rejects) is
// reported once and ends the run. It does not open files (ScriptFile.h) or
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
// stopped, when given, tells whether a failure stopped the run.
bool runScriptStatements(TDataScript& script, QIODevice& stream, bool stopAtFirstFailure,
                         const TStatementFailureReport& report, const TStatementProgress& progress = {},
                         bool* stopped = nullptr);

} // namespace recodex
