// Runs a script stream on a Firebird connection the way `recodex exec` does,
// as isql runs an input file: statement by statement through a TFbScript
// (ScriptRunner.h reports the failing ones), SELECT results printed to the
// output given, INPUT files run by the same rules; at the end what is still
// open in the script's transaction is committed (rolled back after QUIT or
// when the run stopped at a failure, as isql's bail does) and the connection
// disconnected. The connection comes configured (settings, character set);
// the script may also CONNECT or CREATE DATABASE itself.
#pragma once

#include "script/ScriptRunner.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class QIODevice;

namespace recodex {

class TFbConnection;

struct TFbScriptRunOptions {
    bool stopAtFirstFailure = false;
    // Where SELECT results go as UTF-8 (empty: they are not read).
    std::function<void(QByteArrayView utf8)> output;
    // The folder INPUT and OUTPUT names are relative to (empty: the current
    // directory), and the encoding of an INPUT file without a mark.
    QString baseDirectory;
    QString encoding;
    // The script's own file, if it has one: an INPUT that names it back is
    // a cycle.
    QString scriptPath;
    // TFbScript::FastInsert.
    bool fastInsert = true;
};

// True when every statement succeeded. Errors outside a statement (the
// connection, the final commit) propagate.
bool runFbScript(TFbConnection& connection, QIODevice& stream, const TFbScriptRunOptions& options,
                 const TStatementFailureReport& report);

} // namespace recodex
