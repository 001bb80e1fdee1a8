// `recodex exec` once its command line is read: the script file opened by its
// mark or the named encoding (script/ScriptFile.h), a connection configured
// from settings.ini (user name, password, client library; ConnectionSettings.h)
// with the character set asked for, and the script run statement by statement
// on it (script/firebird/FbScriptRun.h), each failing statement reported, its
// INPUT files found beside it. What the run reports and the rows its SELECT
// statements return go to the caller's report; it prints nothing itself.
#pragma once

#include "script/ScriptRunner.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace recodex {

struct TScriptExecOptions {
    QString script;
    QString database; // empty: the script connects or creates its database itself
    QString charset;  // empty: NONE
    QString encoding; // empty: the ANSI code page for a script without a mark
    bool bail = false;
    bool fastInsert = true; // off: every INSERT is parsed and compiled anew, as isql does
};

enum class TScriptExecOutcome {
    Ok,     // every statement succeeded
    Failed, // a statement failed, or the script could not be read or run
    Usage,  // the options name something unknown (an encoding)
};

struct TScriptExecReport {
    TStatementFailureReport statementFailed;
    // An error outside the statements (the file, the connection, the final
    // commit), or the usage error: its message.
    std::function<void(const QString& message)> failed;
    std::function<void(const QString& message)> usage;
    // The rows of the script's SELECT statements in isql's layout, UTF-8.
    std::function<void(QByteArrayView utf8)> results;
};

TScriptExecOutcome runScriptExec(const TScriptExecOptions& options, const QString& settingsFile,
                                 const TScriptExecReport& report);

} // namespace recodex
