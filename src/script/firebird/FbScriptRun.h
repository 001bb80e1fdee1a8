// Runs a script stream on a Firebird connection the way `recodex exec` does:
// statement by statement through a TFbScript (ScriptRunner.h reports the
// failing ones), then whatever is still open in the script's transaction is
// committed and the connection disconnected. The connection comes configured
// (settings, character set); the script may also CONNECT or CREATE DATABASE
// itself.
#pragma once

#include "script/ScriptRunner.h"

class QIODevice;

namespace recodex {

class TFbConnection;

// True when every statement succeeded. Errors outside a statement (the
// connection, the final commit) propagate. fastInsert: TFbScript::FastInsert.
bool runFbScript(TFbConnection& connection, QIODevice& stream, bool stopAtFirstFailure,
                 const TStatementFailureReport& report, bool fastInsert = true);

} // namespace recodex
