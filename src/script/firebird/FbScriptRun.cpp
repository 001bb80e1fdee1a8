// A script run on a Firebird connection; see FbScriptRun.h.
#include "script/firebird/FbScriptRun.h"

#include "db/FbConnection.h"
#include "script/firebird/FbScript.h"
#include "script/firebird/IsqlSession.h"

#include <QFileInfo>

namespace recodex {

bool runFbScript(TFbConnection& connection, QIODevice& stream, const TFbScriptRunOptions& options,
                 const TStatementFailureReport& report)
{
    TFbScript script(&connection);
    script.SetFastInsert(options.fastInsert);
    TIsqlSession& session = script.Session();
    session.bail = options.stopAtFirstFailure;
    session.output = options.output;
    session.encoding = options.encoding;
    script.SetBaseDirectory(options.baseDirectory);
    if (!options.scriptPath.isEmpty())
        session.inputChain = QStringList{QFileInfo(options.scriptPath).canonicalFilePath()};
    session.runNested = [&](TFbScript& nested, QIODevice& input) {
        bool stopped = false;
        const bool ok = runScriptStatements(nested, input, false, report, {}, &stopped);
        if (stopped && session.end == TIsqlSession::End::Running)
            session.end = TIsqlSession::End::Bail;
        return ok;
    };
    bool stopped = false;
    const bool ok = runScriptStatements(script, stream, false, report, {}, &stopped) && !session.nestedFailed;
    // As isql does at the end of an input file: what is open is committed,
    // unless QUIT asked otherwise or a failure stopped the run.
    const bool rollback = stopped || session.end == TIsqlSession::End::Quit || session.end == TIsqlSession::End::Bail;
    if (connection.Connected()) {
        TFbTransaction& transaction = script.ScriptTransaction();
        if (transaction.Active()) {
            if (rollback)
                transaction.Rollback();
            else
                transaction.Commit();
        }
        connection.Disconnect();
    }
    return ok && session.end != TIsqlSession::End::Bail;
}

} // namespace recodex
