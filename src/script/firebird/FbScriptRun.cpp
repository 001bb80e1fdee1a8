// A script run on a Firebird connection; see FbScriptRun.h.
#include "script/firebird/FbScriptRun.h"

#include "db/FbConnection.h"
#include "script/firebird/FbScript.h"

namespace recodex {

bool runFbScript(TFbConnection& connection, QIODevice& stream, bool stopAtFirstFailure,
                 const TStatementFailureReport& report, bool fastInsert)
{
    TFbScript script(&connection);
    script.SetFastInsert(fastInsert);
    const bool ok = runScriptStatements(script, stream, stopAtFirstFailure, report);
    // As isql does at the end of an input file.
    if (connection.Connected()) {
        TFbTransaction& transaction = script.ScriptTransaction();
        if (transaction.Active())
            transaction.Commit();
        connection.Disconnect();
    }
    return ok;
}

} // namespace recodex
