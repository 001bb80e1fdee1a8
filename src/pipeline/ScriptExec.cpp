// The script run behind `recodex exec`; see ScriptExec.h.
#include "pipeline/ScriptExec.h"

#include "db/FbConnection.h"
#include "pipeline/ConnectionSettings.h"
#include "script/ScriptFile.h"
#include "script/firebird/FbScriptRun.h"

#include <QFileInfo>

namespace recodex {

TScriptExecOutcome runScriptExec(const TScriptExecOptions& options, const QString& settingsFile,
                                 const TScriptExecReport& report)
{
    std::unique_ptr<TScriptFile> file;
    try {
        // The script is opened and decoded before any connection exists, so an opening failure
        // means nothing was run.
        file = TScriptFile::Open(options.script, options.encoding);
    } catch (const EScriptFile& e) {
        // An unknown encoding is reported as a usage error, unlike the other opening failures,
        // which count as a failed run.
        if (e.kind() == EScriptFile::UnknownEncoding) {
            report.usage(e.message());
            return TScriptExecOutcome::Usage;
        }
        if (e.kind() == EScriptFile::InvalidText) {
            report.failed(e.message() + QStringLiteral("; nothing was run"));
            return TScriptExecOutcome::Failed;
        }
        report.failed(e.message());
        return TScriptExecOutcome::Failed;
    }

    try {
        TFbConnection connection;
        // The settings file supplies the client library but not the charset, which is set below
        // from the options.
        configureFromSettings(connection, settingsFileReader(settingsFile), {.clientLibrary = true, .charset = false});
        // Without a charset the connection uses NONE, and UseUnicode is turned on only for UTF8,
        // compared without regard to case, so "utf8" counts too.
        const QString charset = options.charset.isEmpty() ? QStringLiteral("NONE") : options.charset;
        connection.SetOption(QStringLiteral("Charset"), charset);
        connection.SetOption(QStringLiteral("UseUnicode"),
                             charset.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0
                                 ? QStringLiteral("True")
                                 : QStringLiteral("False"));
        // An empty database option leaves the database the settings configured.
        if (!options.database.isEmpty())
            connection.SetDatabase(options.database);
        TFbScriptRunOptions run;
        run.stopAtFirstFailure = options.bail;
        run.output = report.results;
        run.baseDirectory = QFileInfo(options.script).absolutePath();
        run.encoding = options.encoding;
        run.scriptPath = options.script;
        run.fastInsert = options.fastInsert;
        // Statement failures go to report.statementFailed as they happen; whether the run stops at
        // the first one depends on options.bail.
        const bool ok = runFbScript(connection, file->Device(), run, report.statementFailed);
        return ok ? TScriptExecOutcome::Ok : TScriptExecOutcome::Failed;
    } catch (const Abort&) {
        return TScriptExecOutcome::Failed;
    } catch (const Error& e) {
        report.failed(e.message());
        return TScriptExecOutcome::Failed;
    }
}

} // namespace recodex
