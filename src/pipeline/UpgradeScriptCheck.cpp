// The upgrade script's check; see UpgradeScriptCheck.h.
#include "pipeline/UpgradeScriptCheck.h"

#include "common/ByteOrderMark.h"
#include "common/CodePage.h"
#include "common/Error.h"
#include "common/TextLines.h"
#include "common/TextValidity.h"
#include "script/ScriptRunner.h"
#include "script/firebird/FbScript.h"

namespace recodex {

void CheckUpgradeScript(TFbConnection& connection, const QString& fileName)
{
    // Every refusal names the file and says step 1 changed nothing, since no statement has run
    // when it is raised.
    const auto refused = [&fileName](const QString& why) {
        return Error(QStringLiteral("%1 is not run, and step 1 changed nothing: %2").arg(fileName, why));
    };
    const QByteArray bytes = readFileBytes(fileName);
    const TMarkFound found = sniffByteOrderMark(bytes);
    // A byte-order mark's encoding wins; without one, the system ANSI codec's name is used.
    const QByteArray encoding = markedEncoding(found.mark, AnsiCodec::system().qtName());
    // Only the bytes after the mark are checked, so the mark itself is never reported as invalid
    // text.
    if (const auto invalid = findInvalidText(bytes.sliced(found.length), encoding))
        throw refused(describeInvalidText(*invalid, encoding));

    TFbScript script(&connection);
    script.SetSQL(splitLines(decodeSniffed(bytes)));
    try {
        // The per-statement callback does nothing: only whether splitting reaches the end without
        // an error matters.
        scanScriptStatements(script, [](const QString&, qint64) {});
    } catch (const Error& e) {
        // A script cut short, or a character the lexer rejects: where the
        // statement holding it begins.
        throw refused(QStringLiteral("line %1: %2").arg(script.StartLine() + 1).arg(e.message()));
    }
}

} // namespace recodex
