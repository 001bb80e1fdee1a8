/*
 * Rebuilds a Firebird database with its external tools: gfix validates and mends it, gbak backs it
 * up, the database is renamed aside, and gbak restores a new one at its path. Each phase is
 * written to a journal beside the database before the action that could leave it split. A stopped
 * run therefore resumes from the recorded phase, and Cycle::run chooses between resume and fresh.
 * Before the rename, a failure goes through settleWhole, which removes the backup and the journal.
 * After it, putBack renames the copy back. FinishRebuild is the caller's last call once it has
 * used the outcome.
 */
#include "pipeline/RebuildCycle.h"

#include "common/Error.h"
#include "pipeline/DatabaseFiles.h"
#include "pipeline/DatabaseInUse.h"
#include "pipeline/FirebirdTool.h"
#include "pipeline/LoginRefusal.h"
#include "pipeline/RebuildJournal.h"
#include "process/StopRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace recodex {

namespace {

QString withOutput(QString text, const QString& tool, const ToolResult& result)
{
    // The login advice comes first, then the tool's last lines, so the error shows both why the
    // tool failed and what to change.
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
    // Checked in this order: empty, missing, not a file, not executable; the first that applies
    // becomes the reason. No tool has run yet, so the message can truthfully say nothing was
    // changed.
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
    RequireDatabaseNotInUse(plan.database, plan.user, plan.password, plan.clientLibrary);
}

// validate takes a line with this text as a sign that gfix ran through and reported findings, not
// that it failed.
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
    // For example, "gbak: restoring data for table ORDERS" becomes "restoring table ORDERS"; any
    // other line gives an empty string, which runTool does not report.
    static const QRegularExpression pattern(QStringLiteral("^gbak:\\s*(writing|restoring) data for table (.+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return {};
    return (match.captured(1) == QLatin1String("writing") ? QStringLiteral("backing up table %1")
                                                          : QStringLiteral("restoring table %1"))
        .arg(match.captured(2).trimmed());
}

// QFileInfo::exists follows links and is false for a dangling one, so isSymLink is checked too: a
// link at the path still counts as something being there.
bool existsAtAll(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

QString unfinishedText(const TRebuildJournal& journal, const QString& path)
{
    // Shared by run, for another step's unfinished journal, and by RequireNoUnfinishedRebuild, so
    // both refuse in the same words.
    return QStringLiteral("Step %1 on %2 was stopped %3, so the database may not be whole at its path; %4 "
                          "records where it is. Run step %1 again: it finishes the rebuild from the complete "
                          "copy, or puts the database back. Nothing was changed.")
        .arg(journal.step)
        .arg(journal.database, RebuildPhaseText(journal.phase), path);
}

// One run of a rebuild. plan_ and events_ are held by reference and must outlive the Cycle.
// journal_ mirrors the journal file and is written by writeJournal at each phase change.
class Cycle {
public:
    Cycle(const RebuildPlan& plan, const RebuildEvents& events)
        : plan_(plan), events_(events), journalPath_(RebuildJournalName(plan.database))
    {
        journal_.step = plan.step;
        journal_.database = plan.database;
        journal_.backupFile = plan.backupFile;
        // Without keepOriginal the journal names no original, so settleWhole removes the journal
        // instead of keeping it.
        if (plan.keepOriginal)
            journal_.original = plan.original;
    }

    RebuildOutcome run()
    {
        std::optional<TRebuildJournal> found = ReadRebuildJournal(journalPath_);
        // Another step's journal blocks this run only while that rebuild is unfinished; a finished
        // one is stale and is removed.
        if (found && found->step != plan_.step) {
            if (found->unfinished())
                throw Error(unfinishedText(*found, journalPath_));
            // The other step stopped while the database was whole at its path.
            RemoveRebuildJournal(journalPath_);
            found.reset();
        }
        // All three tools are checked before anything is resumed or started, so a wrong tool path
        // leaves the database and any journal as they are.
        requireProgram(plan_.fixTool, QStringLiteral("repair tool"), plan_.fixToolOrigin);
        requireProgram(plan_.backupTool, QStringLiteral("backup tool"), plan_.backupToolOrigin);
        requireProgram(plan_.restoreTool, QStringLiteral("backup tool for the restore"), plan_.restoreToolOrigin);
        if (found)
            resume(*found);
        else
            fresh();
        // resumed_ and restoredBefore_ tell the caller whether this run picked up a stopped one
        // and whether that one had already restored.
        return {journal_.original, journal_.backupFile, journalPath_, resumed_, restoredBefore_, journal_.withoutRows};
    }

private:
    // --- the phases -------------------------------------------------------

    void fresh()
    {
        if (!QFileInfo(plan_.database).isFile())
            throw Error(QStringLiteral("The database %1 does not exist. Nothing was changed.").arg(plan_.database));
        RequireNoFileHolders(plan_.database);
        bool madeOriginal = false;
        // journal_.original comes from the plan; a copy is made here only when the plan names
        // none, and madeOriginal lets the cleanup below remove just that copy.
        if (plan_.keepOriginal && journal_.original.isEmpty()) {
            const KeptFile kept = keepOriginal(plan_.database);
            journal_.original = kept.path;
            madeOriginal = true;
            events_.log(keptOriginalLine(kept));
        } else if (plan_.keepOriginal) {
            events_.log(knownOriginalLine(journal_.original));
        }
        // From Started until the first tool runs, any failure, including a stop, undoes this run's
        // journal and the original it made, because the database is untouched.
        try {
            writeJournal(TRebuildPhase::Started);
            requireNotInUse(plan_);
            stopIfRequested(QStringLiteral("Nothing was changed."));
        } catch (...) {
            // No tool has opened the database: nothing of this run is needed.
            QFile::remove(journalPath_);
            if (madeOriginal)
                unkeep(journal_.original);
            throw;
        }
        fromTheStart();
    }

    void resume(const TRebuildJournal& found)
    {
        // The found journal replaces this run's, so the backup file and the stamps are the stopped
        // run's, not the plan's.
        journal_ = found;
        if (journal_.original.isEmpty() && plan_.keepOriginal)
            journal_.original = plan_.original;
        resumed_ = true;
        events_.log(QStringLiteral("Step %1 on this database was stopped %2; %3 records where it had come to.")
                        .arg(found.step)
                        .arg(RebuildPhaseText(found.phase), journalPath_));
        if (plan_.keepOriginal && !journal_.original.isEmpty())
            events_.log(knownOriginalLine(journal_.original));
        const QString aside = setAsidePath(plan_.database);
        // Started and BackedUp mean the database was never renamed, so the step starts over.
        // SettingAside needs the stamp to tell whether the rename happened. Restoring means the
        // copy aside is the whole database. Restored ends the step, unless its backup lacks rows
        // this run must carry.
        switch (found.phase) {
        case TRebuildPhase::Started:
        case TRebuildPhase::BackedUp:
            if (!QFileInfo(plan_.database).isFile())
                throw Error(QStringLiteral("The database %1 is missing although %2 says it was never set aside. "
                                           "Recodex changes nothing: find the database and put it back at its "
                                           "path, then run the step again.")
                                .arg(plan_.database, journalPath_));
            startAgain(QStringLiteral("The database at its path is whole; the step starts again."));
            return;
        case TRebuildPhase::SettingAside:
            // If the stamp taken just before the rename still matches the file at the database's
            // path, the rename had not happened.
            if (found.setAside.matches(plan_.database)) {
                startAgain(QStringLiteral("The database had not been set aside; the step starts again."));
                return;
            }
            // Otherwise the rename must have happened: the copy aside must match the stamp and
            // nothing may be at the path. If not, neither file can be trusted as the whole one.
            if (!found.setAside.matches(aside) || existsAtAll(plan_.database))
                throw notKnownAgain(found);
            finishRestore();
            return;
        case TRebuildPhase::Restoring:
            if (!found.setAside.matches(aside))
                throw notKnownAgain(found);
            finishRestore();
            return;
        case TRebuildPhase::Restored:
            // A restore without rows is redone only while the copy aside still matches its stamp;
            // otherwise the checks below apply.
            if (lacksRows() && found.setAside.matches(aside)) {
                events_.log(QStringLiteral("The new database was restored without the table rows (for an auto "
                                           "run's step 5), which this step must carry; it is rebuilt again from "
                                           "%1.")
                                .arg(aside));
                finishRestore();
                return;
            }
            if (!QFileInfo(plan_.database).isFile())
                throw Error(QStringLiteral("The rebuilt database %1 is missing although %2 says it was restored. "
                                           "Recodex changes nothing: %3 holds the database as it was before the "
                                           "step.")
                                .arg(plan_.database, journalPath_, aside));
            events_.log(QStringLiteral("The new database had been restored; the step ends now."));
            restoredBefore_ = true;
            return;
        }
    }

    Error notKnownAgain(const TRebuildJournal& found) const
    {
        // The size shown is the one recorded before the rename, so the user can compare it with
        // both files.
        return Error(QStringLiteral("Neither %1 nor %2 is the database step %3 was setting aside (%4 bytes, as %5 "
                                    "records), so Recodex cannot tell which file holds the whole database and "
                                    "changes nothing. Compare the two files, keep the whole one at %1, then remove "
                                    "%5.")
                         .arg(plan_.database, setAsidePath(plan_.database))
                         .arg(found.step)
                         .arg(found.setAside.bytes)
                         .arg(journalPath_));
    }

    void startAgain(const QString& line)
    {
        events_.log(line);
        // The database must be free before the journal goes back to Started. The plan's backup
        // file then replaces the stopped run's.
        requireNotInUse(plan_);
        journal_.backupFile = plan_.backupFile;
        writeJournal(TRebuildPhase::Started);
        fromTheStart();
    }

    // The database is set aside as database + "~"; what may be at its path
    // is an unfinished restore.
    void finishRestore()
    {
        const QString aside = setAsidePath(plan_.database);
        RequireNoFileHolders(plan_.database);
        RequireNoFileHolders(aside);
        // The copy aside is the whole database, so anything at the path is a stopped restore. It
        // is removed before Restoring is recorded again.
        if (existsAtAll(plan_.database)) {
            removeIfExists(plan_.database, QStringLiteral("The unfinished restore"));
            events_.log(QStringLiteral("removed the unfinished restore at %1; %2 is the whole database")
                            .arg(plan_.database, aside));
        }
        writeJournal(TRebuildPhase::Restoring);
        // The old backup is reused only while it matches its stamp and carries the rows this run
        // needs. Otherwise the copy aside is renamed back and the step starts over.
        if (journal_.backup.matches(journal_.backupFile) && !lacksRows()) {
            events_.log(QStringLiteral("restoring again from %1").arg(journal_.backupFile));
            restore();
            return;
        }
        // renameFile gives an empty string on success and the reason otherwise.
        const QString why = renameFile(aside, plan_.database);
        if (!why.isEmpty())
            throw Error(QStringLiteral("The backup %1 is gone or changed, and %2 could not be put back as %3: %4. "
                                       "Rename it by hand, then run the step again.")
                            .arg(journal_.backupFile, aside, plan_.database, why));
        events_.log(QStringLiteral("The backup %1 is gone or changed, so %2 was put back as %3; the step starts "
                                   "again.")
                        .arg(journal_.backupFile, aside, plan_.database));
        journal_.backupFile = plan_.backupFile;
        writeJournal(TRebuildPhase::Started);
        fromTheStart();
    }

    // The backup of a stopped run left out the rows that this run must carry.
    bool lacksRows() const { return journal_.withoutRows && !plan_.withoutRows; }

    void fromTheStart()
    {
        // Every failure here leaves the database at its path, so settleWhole cleans up. An Abort
        // is rethrown unchanged; an Error gets settleWhole's text appended.
        try {
            validate();
            mend();
            backup();
            // Checked again after the backup, because the database must be free right before it is
            // renamed.
            requireNotInUse(plan_);
            stopIfRequested(QStringLiteral("The database was left in place, neither set aside nor rebuilt."));
        } catch (const Abort&) {
            settleWhole();
            throw;
        } catch (const Error& e) {
            throw Error(e.message() + settleWhole());
        }
        setAside();
        restore();
    }

    // --- the actions ------------------------------------------------------

    // `output`, when given, receives every line the tool wrote.
    ToolResult runTool(const QString& program, const QStringList& arguments, QStringList* output = nullptr)
    {
        // Each line goes to `output` if given, and to the activity callback when it names a table.
        // The empty activity sent after the tool ends marks that no table is being worked on.
        ToolResult result = RunFirebirdTool({program, arguments, plan_.user, plan_.password}, [&](const QString& line) {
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
        // A quit noticed while the tool ran does not cut it short. The step ends after the tool,
        // and `state` says how the database was left.
        if (!result.quitRequested)
            return;
        const QString text = QStringLiteral("Recodex was asked to quit while %1, so the step stopped once the tool "
                                            "had ended. %2")
                                 .arg(doing, state);
        throw Error(text);
    }

    // Between two actions: no further one starts once a stop is requested.
    static void stopIfRequested(const QString& state)
    {
        // StopSignal gives 0 when no stop was requested, which skips the throw.
        if (const int signal = StopSignal())
            throw Error(QStringLiteral("%1 came before the next tool started. %2").arg(StopSignalName(signal), state));
    }

    void validate()
    {
        QStringList output;
        const ToolResult result = runTool(plan_.fixTool,
                                          {QStringLiteral("-v"), QStringLiteral("-full"), plan_.database}, &output);
        // Findings are no failure: the mend that follows deals with them.
        if (!result.succeeded() && !(result.finished && result.stopSignal == 0 && hasValidationSummary(output)))
            throw Error(withOutput(QStringLiteral("The validation of %1 failed: %2. The database was left in "
                                                  "place, neither mended nor rebuilt.")
                                       .arg(plan_.database, result.endText()),
                                   plan_.fixTool, result));
        logOutput(output);
        stopIfQuitRequested(result, QStringLiteral("gfix validated the database"),
                            QStringLiteral("The database was left in place, neither mended nor rebuilt."));
        stopIfRequested(QStringLiteral("The database was left in place, neither mended nor rebuilt."));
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
        stopIfRequested(QStringLiteral("The database was neither set aside nor rebuilt."));
    }

    void backup()
    {
        // Set before the old backup is removed, so that settleWhole deletes whatever this run
        // leaves at that path.
        backupWritten_ = true;
        removeIfExists(plan_.backupFile, QStringLiteral("The previous backup"));
        QStringList arguments{QStringLiteral("-g"), QStringLiteral("-b"), QStringLiteral("-v")};
        // Recorded in the journal so that a later run knows whether the backup holds rows;
        // lacksRows depends on it.
        journal_.withoutRows = plan_.withoutRows;
        if (plan_.withoutRows)
            // Every table's rows: the pattern is SQL's SIMILAR TO.
            arguments << QStringLiteral("-skip_data") << QStringLiteral("%");
        ToolResult result = runTool(plan_.backupTool, arguments + QStringList{plan_.database, plan_.backupFile});
        // A gbak that rejects -skip_data says "unknown switch". The backup is then taken again
        // with the rows, and the journal records that it has them.
        if (plan_.withoutRows && !result.succeeded() && result.stopSignal == 0 &&
            result.tail.filter(QStringLiteral("unknown switch"), Qt::CaseInsensitive).size() > 0) {
            events_.log(QStringLiteral("%1 cannot leave out the table rows (-skip_data came with Firebird 3.0): "
                                       "the backup carries them, and step 5 replaces them")
                            .arg(plan_.backupTool));
            journal_.withoutRows = false;
            QFile::remove(plan_.backupFile);
            result = runTool(plan_.backupTool, {QStringLiteral("-g"), QStringLiteral("-b"), QStringLiteral("-v"),
                                                plan_.database, plan_.backupFile});
        }
        const QFileInfo file(plan_.backupFile);
        // A tool that reports success but leaves no file, or an empty one, counts as failed too.
        if (!result.succeeded() || !file.isFile() || file.size() == 0) {
            // An unfinished backup must not pass for one.
            QFile::remove(plan_.backupFile);
            const QString end = result.succeeded() ? QStringLiteral("it wrote no backup file") : result.endText();
            throw Error(withOutput(QStringLiteral("The backup of %1 to %2 failed: %3. The database was left in "
                                                  "place, neither set aside nor rebuilt.")
                                       .arg(plan_.database, plan_.backupFile, end),
                                   plan_.backupTool, result));
        }
        // The stamp lets a resumed run check in finishRestore that this backup is still the one
        // written.
        journal_.backup = TFileStamp::of(plan_.backupFile);
        writeJournal(TRebuildPhase::BackedUp);
        stopIfQuitRequested(result, QStringLiteral("gbak backed up the database"),
                            QStringLiteral("The database was left in place, neither set aside nor rebuilt."));
    }

    void setAside()
    {
        const QString aside = setAsidePath(plan_.database);
        try {
            // The stamp and the SettingAside phase are written before the rename, so a resume can
            // compare the stamp with both paths to learn whether the rename happened.
            journal_.setAside = TFileStamp::of(plan_.database);
            writeJournal(TRebuildPhase::SettingAside);
            // A copy left aside by an earlier rebuild would block the rename.
            removeIfExists(aside, QStringLiteral("The set-aside copy of an earlier rebuild"));
            const QString why = renameFile(plan_.database, aside);
            if (!why.isEmpty())
                throw Error(QStringLiteral("The database %1 could not be set aside as %2: %3.")
                                .arg(plan_.database, aside, why));
        } catch (const Abort&) {
            settleWhole();
            throw;
        } catch (const Error& e) {
            // The rename moves the file whole or not at all.
            throw Error(e.message() + QStringLiteral(" The database was left in place, not rebuilt.") + settleWhole());
        }
        try {
            // After the rename, a failure to record Restoring puts the copy back rather than
            // leaving the database renamed under a SettingAside journal.
            writeJournal(TRebuildPhase::Restoring);
        } catch (const Error& e) {
            throw Error(e.message() + QLatin1Char(' ') + putBack());
        }
    }

    void restore()
    {
        // journal_.backupFile may be a stopped run's backup when this runs from finishRestore.
        const ToolResult result = runTool(plan_.restoreTool, {QStringLiteral("-c"), QStringLiteral("-v"),
                                                              journal_.backupFile, plan_.database});
        // A restore that reports success but leaves no file counts as failed, and the copy aside
        // is put back.
        if (!result.succeeded() || !QFileInfo(plan_.database).isFile()) {
            const QString end = result.succeeded() ? QStringLiteral("it created no database") : result.endText();
            throw Error(withOutput(QStringLiteral("The restore of %1 from %2 failed: %3. %4")
                                       .arg(plan_.database, journal_.backupFile, end, putBack()),
                                   plan_.restoreTool, result));
        }
        CopyAccess(setAsidePath(plan_.database), plan_.database);
        writeJournal(TRebuildPhase::Restored);
        stopIfQuitRequested(result, QStringLiteral("gbak restored the database"),
                            QStringLiteral("The database has been rebuilt."));
    }

    // After a failed restore: the set-aside copy back under the database's
    // name. Returns what the user needs to know.
    QString putBack()
    {
        const QString aside = setAsidePath(plan_.database);
        QString problem;
        // If removing the unfinished file or the rename fails, the journal is left as it is, so a
        // rerun's finishRestore can put the copy back. Only on success does settleWhole tidy up.
        try {
            removeIfExists(plan_.database, QStringLiteral("The unfinished database"));
            problem = renameFile(aside, plan_.database);
        } catch (const Error& e) {
            problem = e.message();
        }
        if (!problem.isEmpty())
            return QStringLiteral("The database as it was is still at %1 (%2); run step %3 again, which puts it "
                                  "back as %4 from what %5 records, or rename it by hand.")
                .arg(aside, problem)
                .arg(plan_.step)
                .arg(plan_.database, journalPath_);
        return QStringLiteral("The database is back as it was before this step.") + settleWhole();
    }

    // The database is whole at its path again (or never left it) and the step
    // ends early: the backup goes, and the record goes too unless it must
    // tell the next step 1 which file is the untouched original. Returns what
    // the message should add.
    QString settleWhole()
    {
        // The backup file is removed only when this run wrote it or the journal stamped it;
        // otherwise the file at that path is left alone.
        if (backupWritten_ || journal_.backup.valid())
            QFile::remove(journal_.backupFile);
        journal_.backup = {};
        journal_.setAside = {};
        try {
            // Without an original to point to, the journal has nothing left to record and is
            // removed. With one, it stays at Started so that the next step 1 reuses that original.
            if (journal_.original.isEmpty()) {
                RemoveRebuildJournal(journalPath_);
                return {};
            }
            writeJournal(TRebuildPhase::Started);
        } catch (const Error& e) {
            return QLatin1Char(' ') + e.message();
        }
        return QStringLiteral(" The untouched original stays %1; the next step 1 keeps no other.")
            .arg(journal_.original);
    }

    void writeJournal(TRebuildPhase phase)
    {
        journal_.phase = phase;
        WriteRebuildJournal(journalPath_, journal_);
    }

    const RebuildPlan& plan_;
    const RebuildEvents& events_;
    const QString journalPath_;
    TRebuildJournal journal_;
    bool resumed_ = false;
    bool restoredBefore_ = false;
    bool backupWritten_ = false; // this run removed or wrote the backup file
};

} // namespace

RebuildOutcome RunRebuildCycle(const RebuildPlan& plan, const RebuildEvents& events)
{
    // Each call builds a new Cycle, so no state passes between runs except through the journal
    // file.
    return Cycle(plan, events).run();
}

void FinishRebuild(const RebuildOutcome& outcome)
{
    // Removes the backup and the journal. A Restored journal left behind would make a later run of
    // the same step end at once.
    QFile::remove(outcome.backupFile);
    RemoveRebuildJournal(outcome.journal);
}

void RequireNoUnfinishedRebuild(const QString& database)
{
    const QString path = RebuildJournalName(database);
    const std::optional<TRebuildJournal> journal = ReadRebuildJournal(path);
    // Refuses whatever the journal's step is, with the same text run uses for another step's
    // unfinished journal.
    if (journal && journal->unfinished())
        throw Error(unfinishedText(*journal, path));
}

bool HasUnfinishedRebuild(const QString& database, int step)
{
    const std::optional<TRebuildJournal> journal = ReadRebuildJournal(RebuildJournalName(database));
    // False when there is no journal, when it belongs to another step, or when that rebuild is
    // finished.
    return journal && journal->step == step && journal->unfinished();
}

} // namespace recodex
