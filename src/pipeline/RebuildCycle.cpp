#include "pipeline/RebuildCycle.h"

#include "common/Error.h"
#include "pipeline/DatabaseFiles.h"
#include "pipeline/DatabaseInUse.h"
#include "pipeline/FirebirdTool.h"
#include "pipeline/LoginRefusal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace recodex {

namespace {

QString withOutput(QString text, const QString& tool, const ToolResult& result)
{
    if (IsLoginRefusal(result.tail))
        text += QLatin1Char(' ') + LoginRefusalAdvice();
    if (!result.tail.isEmpty())
        text += QStringLiteral("\nLast output of %1:\n%2").arg(tool, result.tail.join(QLatin1Char('\n')));
    return text;
}

void requireProgram(const QString& program, const QString& role, const QString& origin)
{
    const QFileInfo file(program);
    QString why;
    if (program.isEmpty())
        why = QStringLiteral("no program is named");
    else if (!file.exists())
        why = QStringLiteral("the file does not exist");
    else if (!file.isFile())
        why = QStringLiteral("it is not a file");
    else if (!file.isExecutable())
        why = QStringLiteral("the file is not executable");
    if (!why.isEmpty())
        throw Error(QStringLiteral("The %1 %2 cannot be started: %3. Check %4. Nothing was changed.")
                        .arg(role, program, why, origin));
}

void requireNotInUse(const RebuildPlan& plan)
{
    QStringList holders = DatabaseFileHolders(plan.database);
    if (holders.isEmpty())
        holders = DatabaseAttachments(plan.database, plan.user, plan.password, plan.clientLibrary);
    if (!holders.isEmpty())
        throw Error(QStringLiteral("The database %1 is in use: %2. Close every connection to it, then run the "
                                   "step again. Nothing was changed.")
                        .arg(plan.database, holders.join(QStringLiteral("; "))));
}

bool hasValidationSummary(const QStringList& output)
{
    for (const QString& line : output)
        if (line.contains(QLatin1String("Summary of validation errors"), Qt::CaseInsensitive))
            return true;
    return false;
}

// gbak -v names each table whose rows it writes or restores.
QString tableActivity(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("^gbak:\\s*(writing|restoring) data for table (.+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return {};
    return (match.captured(1) == QLatin1String("writing") ? QStringLiteral("backing up table %1")
                                                          : QStringLiteral("restoring table %1"))
        .arg(match.captured(2).trimmed());
}

class Cycle {
public:
    Cycle(const RebuildPlan& plan, const RebuildEvents& events) : plan_(plan), events_(events) {}

    // The name the original was kept under (empty when none was kept).
    QString run()
    {
        if (!QFileInfo(plan_.database).isFile())
            throw Error(QStringLiteral("The database %1 does not exist. Nothing was changed.").arg(plan_.database));
        requireProgram(plan_.fixTool, QStringLiteral("repair tool"), plan_.fixToolOrigin);
        requireProgram(plan_.backupTool, QStringLiteral("backup tool"), plan_.backupToolOrigin);
        requireProgram(plan_.restoreTool, QStringLiteral("backup tool for the restore"), plan_.restoreToolOrigin);
        requireNotInUse(plan_);

        validate();
        mend();
        backup();
        requireNotInUse(plan_);
        setAside();
        restore();
        return plan_.keepOriginal ? kept_.path : QString();
    }

private:
    // `output`, when given, receives every line the tool wrote.
    ToolResult runTool(const QString& program, const QStringList& arguments, QStringList* output = nullptr)
    {
        ToolResult result = RunFirebirdTool({program, arguments, plan_.user, plan_.password},
                                            [&](const QString& line) {
                                                if (output)
                                                    *output << line;
                                                const QString activity = tableActivity(line);
                                                if (!activity.isEmpty() && events_.activity)
                                                    events_.activity(activity);
                                            });
        if (events_.activity)
            events_.activity(QString());
        return result;
    }

    // What gfix reports is the record of the database's state: into the log.
    // (A failure carries the lines in its error instead.)
    void logOutput(const QStringList& output)
    {
        for (const QString& line : output)
            if (!line.trimmed().isEmpty())
                events_.log(line);
    }

    void stopIfQuitRequested(const ToolResult& result, const QString& doing, const QString& state)
    {
        if (!result.quitRequested)
            return;
        const QString text = QStringLiteral("Recodex was asked to quit while %1, so the step stopped once the tool "
                                            "had ended. %2")
                                 .arg(doing, state);
        throw Error(text);
    }

    void validate()
    {
        QStringList output;
        const ToolResult result =
            runTool(plan_.fixTool, {QStringLiteral("-v"), QStringLiteral("-full"), plan_.database}, &output);
        // Findings are no failure: the mend that follows deals with them.
        if (!result.succeeded() && !(result.finished && hasValidationSummary(output)))
            throw Error(withOutput(QStringLiteral("The validation of %1 failed: %2. Nothing was changed.")
                                       .arg(plan_.database, result.endText()),
                                   plan_.fixTool, result));
        logOutput(output);
        stopIfQuitRequested(result, QStringLiteral("gfix validated the database"),
                            QStringLiteral("Nothing was changed."));
    }

    void mend()
    {
        QStringList output;
        const ToolResult result = runTool(plan_.fixTool, {QStringLiteral("-mend"), plan_.database}, &output);
        if (!result.succeeded())
            throw Error(withOutput(QStringLiteral("Mending %1 failed: %2. The database was neither set aside nor "
                                                  "rebuilt.")
                                       .arg(plan_.database, result.endText()),
                                   plan_.fixTool, result));
        logOutput(output);
        stopIfQuitRequested(result, QStringLiteral("gfix mended the database"),
                            QStringLiteral("The database was neither set aside nor rebuilt."));
    }

    void backup()
    {
        removeIfExists(plan_.backupFile, QStringLiteral("The previous backup"));
        const ToolResult result = runTool(plan_.backupTool,
                                          {QStringLiteral("-g"), QStringLiteral("-b"), QStringLiteral("-v"),
                                           plan_.database, plan_.backupFile});
        const QFileInfo file(plan_.backupFile);
        if (!result.succeeded() || !file.isFile() || file.size() == 0) {
            // An unfinished backup must not pass for one.
            QFile::remove(plan_.backupFile);
            const QString end = result.succeeded() ? QStringLiteral("it wrote no backup file") : result.endText();
            throw Error(withOutput(QStringLiteral("The backup of %1 to %2 failed: %3. The database was left in "
                                                  "place, neither set aside nor rebuilt.")
                                       .arg(plan_.database, plan_.backupFile, end),
                                   plan_.backupTool, result));
        }
        stopIfQuitRequested(result, QStringLiteral("gbak backed up the database"),
                            QStringLiteral("The database was left in place, neither set aside nor rebuilt."));
    }

    void setAside()
    {
        const QString aside = setAsidePath(plan_.database);
        if (plan_.keepOriginal)
            kept_ = keepOriginal(plan_.database);
        try {
            removeIfExists(aside, QStringLiteral("The set-aside copy of an earlier rebuild"));
            const QString why = renameFile(plan_.database, aside);
            if (!why.isEmpty())
                throw Error(QStringLiteral("The database %1 could not be set aside as %2: %3.")
                                .arg(plan_.database, aside, why));
        } catch (const Error& e) {
            throw Error(e.message() + QStringLiteral(" The database was left in place, not rebuilt.") +
                        undoKeep());
        }
    }

    void restore()
    {
        const ToolResult result = runTool(plan_.restoreTool,
                                          {QStringLiteral("-c"), QStringLiteral("-v"), plan_.backupFile,
                                           plan_.database});
        if (!result.succeeded() || !QFileInfo(plan_.database).isFile()) {
            const QString end = result.succeeded() ? QStringLiteral("it created no database") : result.endText();
            throw Error(withOutput(QStringLiteral("The restore of %1 from %2 failed: %3. %4")
                                       .arg(plan_.database, plan_.backupFile, end, putBack()),
                                   plan_.restoreTool, result));
        }
        if (plan_.keepOriginal)
            events_.log(QStringLiteral("The database as it was before this step is kept as %1; Recodex never "
                                       "deletes it.")
                            .arg(kept_.path));
        stopIfQuitRequested(result, QStringLiteral("gbak restored the database"),
                            QStringLiteral("The database has been rebuilt."));
    }

    // After a failed restore: the set-aside copy back under the database's
    // name. Returns what the user needs to know.
    QString putBack()
    {
        const QString aside = setAsidePath(plan_.database);
        QString problem;
        try {
            removeIfExists(plan_.database, QStringLiteral("The unfinished database"));
            problem = renameFile(aside, plan_.database);
        } catch (const Error& e) {
            problem = e.message();
        }
        if (!problem.isEmpty())
            return QStringLiteral("The database as it was is still at %1 (%2); rename it to %3 by hand.")
                .arg(aside, problem, plan_.database);
        return QStringLiteral("The database is back as it was before this step.") + undoKeep();
    }

    // Takes back the kept original when the database is back under its own
    // name; says so when that name could not be removed.
    QString undoKeep()
    {
        if (!plan_.keepOriginal)
            return {};
        const QString why = unkeep(kept_);
        if (why.isEmpty())
            return {};
        return QStringLiteral(" %1 remains as a second name of it (%2).").arg(kept_.path, why);
    }

    const RebuildPlan& plan_;
    const RebuildEvents& events_;
    KeptFile kept_;
};

} // namespace

QString RunRebuildCycle(const RebuildPlan& plan, const RebuildEvents& events)
{
    return Cycle(plan, events).run();
}

} // namespace recodex
