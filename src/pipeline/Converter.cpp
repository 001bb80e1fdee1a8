#include "pipeline/Converter.h"

#include "catalog/TableShape.h"
#include "common/Error.h"
#include "common/ProgramDirectory.h"
#include "common/TextLines.h"
#include "db/FbError.h"
#include "dump/DumpEndMarker.h"
#include "dump/SqlNames.h"
#include "pipeline/BackupFileLock.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/CharsetName.h"
#include "pipeline/ConnectionSettings.h"
#include "pipeline/DatabaseFiles.h"
#include "pipeline/DatabaseInUse.h"
#include "pipeline/GuardedRestore.h"
#include "pipeline/LoginRefusal.h"
#include "pipeline/PendingUtf8File.h"
#include "pipeline/PlatformDefaults.h"
#include "pipeline/RebuildJournal.h"
#include "pipeline/ReloadWrites.h"
#include "pipeline/RemoveNull.h"
#include "pipeline/SetAsideFile.h"
#include "pipeline/UpgradeScriptCheck.h"
#include "pipeline/Utf8Conversion.h"
#include "pipeline/WriteAccess.h"
#include "process/StopRequest.h"
#include "script/firebird/IsqlSession.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <array>
#include <optional>
#include <utility>

namespace recodex {

namespace {

const QString kSection = QStringLiteral("DB");

constexpr std::array<StepInfo, 6> kSteps{{
    {Step::PreConvert, "1", "1. pre convert              ", &TConverter::pre_convertClick},
    {Step::Backup, "2", "2. backup data to text ", &TConverter::backup_btnClick},
    {Step::Utf8, "3", "3. convert fields to utf8", &TConverter::utf8_btnClick},
    {Step::Clean, "4", "4. clean && convert        ", &TConverter::clean_btnClick},
    {Step::Restore, "5", "5. restore data             ", &TConverter::restore_btnClick},
    {Step::Auto, "auto", "auto", &TConverter::all_btnClick},
}};

constexpr std::array<Step, 5> kAutoSteps{Step::PreConvert, Step::Backup, Step::Utf8, Step::Clean, Step::Restore};

const QString kUpgradeScript = QStringLiteral("sqlupgrade.sql");
// Relative: steps 2 and 5 find it in the current directory.
const QString kDumpFile = QStringLiteral("quorra.sql");

// Restores a flag on every exit path, errors included.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

// "step 5: 16.7 s": what a part of the run took, for the log.
QString durationLine(const QString& what, const QElapsedTimer& timer)
{
    return QStringLiteral("%1: %2 s").arg(what, QString::number(double(timer.elapsed()) / 1000.0, 'f', 1));
}

QString stepName(int number) { return QStringLiteral("step %1").arg(number); }

// A stop during the restore's script, seen between two statements or by the
// cancel of the one in progress: either way the reload is rolled back whole.
QString stoppedRestoreText(int signal)
{
    return QStringLiteral("%1 came while the script ran; the restore was rolled back, the database holds what it "
                          "held before")
        .arg(StopSignalName(signal));
}

} // namespace

TConverter::TConverter(IConverterView& view, QString programDir)
    : view_(view), cur(std::move(programDir)), setup_(TProgramSetup::At(cur))
{
    settingsFile_ = setup_.SettingsFile;
    getfields.SetSQL(Utf8FieldsQueryLines());
    genquery.SetQueryRecCount(true);
    restore_db.SetAutoCommit(true);
    restore_db.SetScanParams(false);
    restore_db.OnError = [this](TDataScript& sender, const Error& e, const QString& sql, TErrorAction& action) {
        restore_dbError(sender, e, sql, action);
    };
    FbDump1.Options().SetQuoteNames(true);
    FbDump1.SetDebug(true);
    FbDump1.OnRestoreProgress = [this](TDataDump&, int percent) { FbDump1RestoreProgress(percent); };
    FbDump1.OnError = [this](TDataScript& sender, const Error& e, const QString& sql, TErrorAction& action) {
        FbDump1Error(sender, e, sql, action);
    };
    FbDump1.OnBackupProgress = [this](TDataDump&, const QString& table, int number, int count, int percent) {
        // Called for every row: a stop request ends the backup here, and the
        // unfinished script never takes the name quorra.sql.
        if (const int signal = StopSignal())
            throw Error(QStringLiteral("%1 came while the data was being backed up; quorra.sql is as it was "
                                       "before this step.")
                            .arg(StopSignalName(signal)));
        // The script quotes every name; the user knows the table by its name.
        view_.setBackupProgress(TFbSQLInfo::Unquote(table), number, count, percent);
    };
    for (TFbConnection* connection : {&db_old, &db_final}) {
        connection->SetOption(QStringLiteral("EnableMemos"), QStringLiteral("True"));
        connection->AfterConnect = [this](TFbConnection& sender) { db_oldAfterConnect(sender); };
        connection->AfterDisconnect = [this](TFbConnection& sender) { db_oldAfterDisconnect(sender); };
        connection->OnError = [this](TFbConnection& sender, const EFbError& e, bool& fail) {
            db_oldError(sender, e, fail);
        };
    }
}

TConverter::~TConverter()
{
    // The view may already be half gone: close quietly.
    for (TFbConnection* connection : {&db_old, &db_final}) {
        connection->AfterConnect = nullptr;
        connection->AfterDisconnect = nullptr;
        connection->OnError = nullptr;
        try {
            connection->Close();
        } catch (...) {
            // Nothing is left to report to at shut-down.
        }
    }
}

std::span<const StepInfo> TConverter::steps() { return kSteps; }

const StepInfo& TConverter::stepInfo(Step step)
{
    for (const StepInfo& info : kSteps)
        if (info.step == step)
            return info;
    throw Error(QStringLiteral("Unknown step %1").arg(static_cast<int>(step)));
}

QString TConverter::displayCaption(const StepInfo& info)
{
    QString text = QString::fromUtf8(info.caption);
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

const QString& TConverter::separator()
{
    static const QString line(46, QLatin1Char('-'));
    return line;
}

void TConverter::logSeparator() { view_.appendLog(separator()); }

void TConverter::log(const QString& line) { view_.appendLog(line); }

void TConverter::logSucceeded(const QString& line)
{
    // Just before the success line, which stays the step's last.
    log(durationLine(stepName(activeStep_), stepTimer_));
    log(line);
}

QString TConverter::readSetting(const QString& key, const QString& defaultValue)
{
    QString result;
    SettingsValue(settingsFile_, kSection, key, defaultValue, SettingsMode::Read, result);
    return result;
}

bool TConverter::runHandler(const std::function<void()>& body)
{
    QString message;
    try {
        body();
        return true;
    } catch (const Abort&) {
        return false;
    } catch (const EFbError& e) {
        message = IsLoginRefusal(e) ? e.message() + QLatin1Char('\n') + LoginRefusalAdvice() : e.message();
    } catch (const Error& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    if (StopRequested()) {
        // The record of the run says why it ended and what it left (the
        // rebuild has logged its own words already).
        const QString stopped = stoppedText(message);
        logSeparator();
        log(message == loggedError_ ? stopped.left(stopped.size() - message.size()).trimmed() : stopped);
        logSeparator();
        message = stopped;
    }
    loggedError_.clear();
    view_.showError(message);
    return false;
}

QString TConverter::stoppedText(const QString& message) const
{
    const QString during = activeStep_ == 0 ? QString()
                                            : QStringLiteral(" during step %1 (%2)")
                                                  .arg(activeStep_)
                                                  .arg(displayCaption(stepInfo(static_cast<Step>(activeStep_))).mid(3));
    return QStringLiteral("Stopped by %1%2. %3").arg(StopSignalName(StopSignal()), during, message);
}

bool TConverter::FormCreate()
{
    return runHandler([this] {
        try {
            setup_ = TProgramSetup::Read(cur);
        } catch (const Error& e) {
            settingsError_ = QStringLiteral("%1\nThe settings file %2 cannot be read, so no step runs: every tool, "
                                            "user name and password comes from it. Make it a readable file (or "
                                            "remove it, and a new one is written with the defaults), then start "
                                            "Recodex again.")
                                 .arg(e.message(), settingsFile_);
            throw Error(settingsError_);
        }
        dbName_ = setup_.DatabasePath;
        allText_ = setup_.AllText;
        setup_.ConfigureSource(db_old);
        setup_.ConfigureFbFolder(db_final);
        db_final.Connect();
    });
}

bool TConverter::FormClose()
{
    return runHandler([this] {
        QString unused;
        SettingsValue(settingsFile_, kSection, QStringLiteral("path"), dbName_, SettingsMode::Write, unused);
    });
}

void TConverter::databasePicked(const QString& fileName)
{
    runHandler([this, &fileName] {
        QFileInfo file(fileName);
        if (file.isSymLink()) {
            // canonicalFilePath follows a chain of links; a dangling one has none.
            const QString target = file.canonicalFilePath();
            if (!target.isEmpty()) {
                log(QStringLiteral("%1 is a symbolic link to %2: Recodex converts %2 in its own folder, and the "
                                   "link keeps naming it.")
                        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), QDir::toNativeSeparators(target)));
                file = QFileInfo(target);
            }
        }
        db_old.SetDatabase(QDir::toNativeSeparators(file.absoluteFilePath()));
        dbName_ = db_old.Database();
        // As the Windows file dialog does: the picked file's folder becomes the
        // current directory, against which the steps resolve their relative files.
        QDir::setCurrent(file.absolutePath());
    });
}

StepOutcome TConverter::click(Step step)
{
    const StepInfo& info = stepInfo(step);
    // The waits of the long steps let the window take input; a second step
    // started inside a running one would work on the same files and
    // connections, so it is refused.
    if (stepRunning_) {
        view_.showMessage(QStringLiteral("A step is still running. Wait until it has finished."));
        return StepOutcome::Busy;
    }
    FlagGuard running(stepRunning_);
    activeStep_ = step == Step::Auto ? 0 : static_cast<int>(step);
    QElapsedTimer timer;
    timer.start();
    stepTimer_.start();
    const int messages = view_.messages();
    const StepOutcome outcome = runStep(info);
    // A step that refused with a message box did not run.
    if (step == Step::Auto && outcome == StepOutcome::Done && view_.messages() == messages)
        log(durationLine(QStringLiteral("auto"), timer));
    return outcome;
}

StepOutcome TConverter::runStep(const StepInfo& info)
{
    return runHandler([this, &info] { (this->*info.handler)(); }) ? StepOutcome::Done : StepOutcome::Failed;
}

void TConverter::requireReadyFor(Step step)
{
    if (!settingsError_.isEmpty())
        throw Error(settingsError_);
    const QString database = db_old.Database();
    if (step != Step::PreConvert && step != Step::Clean)
        RequireNoUnfinishedRebuild(database);
    RequireWritable(database, step == Step::PreConvert || step == Step::Backup || step == Step::Clean);
    noteSwitchedOffIndexes(database);
}

// Step 3 of an auto run that stopped before step 5 left indexes switched off:
// every step says so until step 5 has built them.
void TConverter::noteSwitchedOffIndexes(const QString& database)
{
    const QString file = SwitchedOffIndexesFileName(QFileInfo(database).absoluteFilePath());
    if (!QFileInfo::exists(file))
        return;
    QStringList names;
    for (const TTableIndex& index : ReadSetAsideFile(file).Indexes)
        names << QStringLiteral("%1 of %2").arg(index.Name, index.Relation);
    log(QStringLiteral("switched off by step 3 of auto, until step 5 builds them from the reloaded rows (listed in "
                       "%1): index %2")
            .arg(file, names.join(QStringLiteral(", "))));
}

void TConverter::requireKnownCharset()
{
    RequireKnownCharset(readSetting(QStringLiteral("Charset"), QStringLiteral("ISO8859_1")),
                        {fbSubPath(cur, fbClientLibraryName()), fbSubPath(cur, QStringLiteral("main.fdb")),
                         db_old.Username(), db_old.Password()});
}

void TConverter::pre_convertClick()
{
    // A step 1 cut short while the database was set aside finishes; the
    // database's path may hold nothing then.
    if (!QFileInfo(db_old.Database()).isFile() && !HasUnfinishedRebuild(db_old.Database(), 1)) {
        view_.showMessage(QStringLiteral("select DB"));
        return;
    }
    requireReadyFor(Step::PreConvert);
    view_.setStepProgress(1);
    logSeparator();
    view_.setBusyCursor(CursorScope::Window, true);
    view_.setBusyCursor(CursorScope::Application, true);
    db_old.Disconnect();
    db_old.Close();
    // The upgrade script runs after the rebuild: one that could run only in
    // part is refused while nothing has changed.
    if (QFileInfo(kUpgradeScript).isFile())
        CheckUpgradeScript(db_old, kUpgradeScript);
    const RebuildOutcome rebuilt = rebuild(1, setup_.BackupTool, QStringLiteral("the key gbak in settings.ini"));
    view_.setBusyCursor(CursorScope::Application, false);
    if (QFileInfo(kUpgradeScript).isFile()) {
        if (rebuilt.restoredBefore)
            log(QStringLiteral("%1 runs again from its start: statements that had run before the step was stopped "
                               "fail now and are skipped")
                    .arg(kUpgradeScript));
        runUpgradeScript(kUpgradeScript);
    }
    FinishRebuild(rebuilt);
    logSucceeded(QStringLiteral("pre convert succeed!"));
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::clean_btnClick()
{
    requireReadyFor(Step::Clean);
    view_.setStepProgress(4);
    view_.setBusyCursor(CursorScope::Window, true);
    logSeparator();
    view_.setBusyCursor(CursorScope::Application, true);
    // Inside auto, step 5 follows at once and replaces every table's rows from
    // quorra.sql: the rebuild leaves them out rather than carry them to be
    // deleted. Not when a table holds arrays, whose rows step 5 updates in
    // place and so must find there.
    bool withoutRows = !autoOriginal_.isEmpty();
    if (withoutRows) {
        if (!db_old.Connected())
            db_old.Connect();
        const QString arrays = firstTableKeepingArrays(db_old);
        if (!arrays.isEmpty()) {
            withoutRows = false;
            log(QStringLiteral("rebuilt with the table rows: table %1 has an ARRAY column, whose values step 5 "
                               "keeps where they are")
                    .arg(arrays));
        }
    }
    db_old.Disconnect();
    db_old.Close();
    const RebuildOutcome rebuilt = rebuild(4, setup_.FbBackupTool(), QStringLiteral("the fb folder beside the program"),
                                           withoutRows);
    FinishRebuild(rebuilt);
    if (rebuilt.withoutRows)
        log(QStringLiteral("rebuilt without the table rows: step 5 loads every table from %1 (the untouched "
                           "original is %2)")
                .arg(kDumpFile, autoOriginal_));
    finishPendingUtf8();
    view_.setBusyCursor(CursorScope::Application, false);
    logSucceeded(QStringLiteral("clean succeed!"));
    view_.setBusyCursor(CursorScope::Window, false);
}

TAutoJournal TConverter::beginAuto(const QString& journalPath)
{
    const QString database = db_old.Database();
    requireReadyFor(Step::PreConvert);
    requireKnownCharset();
    RequireNoUnfinishedRebuild(database);
    TAutoJournal journal{database, {}, 1};
    // A step 1 that was cut short kept the original before it opened the
    // database; what is at the path now is no longer untouched.
    const std::optional<TRebuildJournal> rebuild = ReadRebuildJournal(RebuildJournalName(database));
    bool madeOriginal = false;
    RequireNoFileHolders(database);
    if (rebuild && rebuild->step == 1 && !rebuild->original.isEmpty() && QFileInfo(rebuild->original).isFile()) {
        journal.original = rebuild->original;
        log(knownOriginalLine(journal.original));
    } else {
        const KeptFile kept = keepOriginal(database);
        journal.original = kept.path;
        madeOriginal = true;
        log(keptOriginalLine(kept));
    }
    try {
        WriteAutoJournal(journalPath, journal);
        if (autoGuard_) {
            QElapsedTimer timer;
            timer.start();
            autoGuard_->BeforeFirstStep(*this);
            log(durationLine(QStringLiteral("check"), timer));
        }
    } catch (...) {
        // Nothing was converted: the run leaves nothing behind.
        QFile::remove(journalPath);
        if (madeOriginal)
            unkeep(journal.original);
        throw;
    }
    return journal;
}

void TConverter::all_btnClick()
{
    const QString database = db_old.Database();
    const QString journalPath = AutoJournalName(database);
    std::optional<TAutoJournal> journal = ReadAutoJournal(journalPath);
    if (!journal && !QFileInfo(database).isFile()) {
        view_.showMessage(QStringLiteral("select DB"));
        return;
    }
    if (journal) {
        if (!QFileInfo(journal->original).isFile())
            throw Error(QStringLiteral("%1 records an auto run that stopped before step %2, but the untouched "
                                       "original it kept, %3, is gone, so the conversion could not be verified. "
                                       "Put the original back there, or remove %1 to start a new run on the "
                                       "database as it is now. Nothing was changed.")
                            .arg(journalPath)
                            .arg(journal->next)
                            .arg(journal->original));
        logSeparator();
        log(journal->next == kAutoVerification
                ? QStringLiteral("An earlier auto run stopped before its verification (%1 records it); it is "
                                 "verified now against the untouched original %2.")
                      .arg(journalPath, journal->original)
                : QStringLiteral("An earlier auto run stopped at step %1 (%2 records it); auto goes on from step %1 "
                                 "and verifies against the untouched original %3.")
                      .arg(journal->next)
                      .arg(journalPath, journal->original));
    } else {
        journal = beginAuto(journalPath);
    }

    autoOriginal_ = journal->original;
    // activeStep_ stays for the message of an error that ends the run.
    const auto clearOriginal = qScopeGuard([this] { autoOriginal_.clear(); });
    // An error leaves this handler and so ends the run; a step that refused
    // with a message box did not do its work either, and ends it too. The
    // record stays at that step, and the next auto goes on from there.
    for (Step step : kAutoSteps) {
        const int number = static_cast<int>(step);
        if (number < journal->next)
            continue;
        if (const int signal = StopSignal())
            throw Error(QStringLiteral("%1 came before step %2 began; the steps before it are done. Run auto again "
                                       "to go on from step %2.")
                            .arg(StopSignalName(signal))
                            .arg(number));
        activeStep_ = number;
        const int messages = view_.messages();
        stepTimer_.start();
        (this->*stepInfo(step).handler)();
        if (view_.messages() != messages)
            return;
        journal->next = number + 1;
        WriteAutoJournal(journalPath, *journal);
    }
    activeStep_ = 0;
    if (const int signal = StopSignal())
        throw Error(QStringLiteral("%1 came after step 5, before the verification. Run auto again to verify the "
                                   "conversion.")
                        .arg(StopSignalName(signal)));
    if (autoGuard_) {
        QElapsedTimer timer;
        timer.start();
        autoGuard_->AfterLastStep(*this, journal->original);
        log(durationLine(QStringLiteral("verification"), timer));
    }
    RemoveAutoJournal(journalPath);
}

void TConverter::showActivity(const QString& text)
{
    view_.setToolActivity(text);
    view_.processPendingEvents();
}

RebuildOutcome TConverter::rebuild(int step, const QString& restoreTool, const QString& restoreToolOrigin,
                                   bool withoutRows)
{
    RebuildPlan plan;
    plan.withoutRows = withoutRows;
    plan.step = step;
    plan.database = db_old.Database();
    // Held until the rebuild has ended: another Recodex run at the same time
    // backs up into a file of its own.
    std::optional<TBackupFileLock> backupLock;
    plan.fixTool = setup_.FixTool;
    plan.backupTool = setup_.BackupTool;
    plan.restoreTool = restoreTool;
    plan.fixToolOrigin = QStringLiteral("the key gfix in settings.ini");
    plan.backupToolOrigin = QStringLiteral("the key gbak in settings.ini");
    plan.restoreToolOrigin = restoreToolOrigin;
    plan.user = db_old.Username();
    plan.password = db_old.Password();
    plan.clientLibrary = db_old.Option(QStringLiteral("ClientLibrary"));
    plan.keepOriginal = step == 1;
    if (plan.keepOriginal)
        plan.original = autoOriginal_;

    RebuildEvents events;
    events.log = [this](const QString& line) { log(line); };
    events.activity = [this](const QString& text) { view_.setToolActivity(text); };
    try {
        backupLock.emplace(setup_.BackupFolder);
        plan.backupFile = backupLock->path();
        return RunRebuildCycle(plan, events);
    } catch (const Abort&) {
        throw;
    } catch (const Error& e) {
        // The log is the record of the run; the error box goes away.
        logSeparator();
        log(e.message());
        logSeparator();
        loggedError_ = e.message();
        throw;
    }
}

void TConverter::finishPendingUtf8()
{
    // Through the fb folder's client, which opens the rebuilt database, on an
    // attachment of its own: db_final keeps what it is connected to.
    TFbConnection db;
    db.SetDatabase(db_old.Database());
    db.SetUsername(db_final.Username());
    db.SetPassword(db_final.Password());
    db.SetOption(QStringLiteral("ClientLibrary"), db_final.Option(QStringLiteral("ClientLibrary")));
    db.SetOption(QStringLiteral("Charset"), QStringLiteral("UTF8"));
    db.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("true"));
    db.OnError = [this](TFbConnection& sender, const EFbError& e, bool& fail) { db_oldError(sender, e, fail); };
    FinishPendingUtf8(db, [this](const QString& line) { log(line); });
}

void TConverter::runUpgradeScript(const QString& fileName)
{
    // SET SQL DIALECT in the script changes db_old's dialect; the later steps
    // send their own statements in the dialect they were written for.
    const QString dialect = db_old.Option(QStringLiteral("SQLDialect"));
    const auto restoreDialect = qScopeGuard([&] { db_old.SetOption(QStringLiteral("SQLDialect"), dialect); });
    // The script's literals are text for the connection character set that
    // Charset names (as isql -ch would send them), not bytes of each column.
    const QString declared = db_old.Option(QStringLiteral("DeclaredCharsets"));
    db_old.SetOption(QStringLiteral("DeclaredCharsets"), QStringLiteral("False"));
    const auto restoreDeclared = qScopeGuard([&] { db_old.SetOption(QStringLiteral("DeclaredCharsets"), declared); });
    db_old.Connect();
    restore_db.SetSQL(loadLinesSniffed(fileName));
    // An INPUT that names the script back is a cycle.
    restore_db.Session().inputChain = QStringList{QFileInfo(fileName).canonicalFilePath()};
    try {
        restore_db.Execute();
    } catch (const Abort&) {
        throw;
    } catch (const Error& e) {
        if (StopRequested())
            throw;
        // The run goes on as designed, but an error that ended the script
        // early is not passed over in silence: the log shows it.
        logSeparator();
        log(QStringLiteral("%1 stopped: %2").arg(fileName, e.message()));
        logSeparator();
        // A database lost or full fails the step: what comes next needs it.
        if (restore_db.ErrorEndsRun(e))
            throw;
    }
    db_old.Disconnect();
}

void TConverter::restore_dbError(TDataScript&, const Error&, const QString&, TErrorAction& action)
{
    // The connection's error handler has logged the statement's error.
    action = eaContinue;
}

void TConverter::utf8_btnClick()
{
    requireReadyFor(Step::Utf8);
    view_.setStepProgress(3);
    view_.setBusyCursor(CursorScope::Window, true);
    getfields.SetSQL(Utf8FieldsQueryLines(allText_));
    ConvertFieldsToUtf8(
        db_old, getfields, genquery,
        [this](const QString& line) {
            if (line == QLatin1String(kUtf8SucceedLine))
                logSucceeded(line);
            else
                log(line);
        },
        allText_, !autoOriginal_.isEmpty());
    // Left busy when the step fails, as every step leaves it.
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::backup_btnClick()
{
    requireReadyFor(Step::Backup);
    view_.setBusyCursor(CursorScope::Window, true);
    view_.setStepProgress(2);
    const QString charset = readSetting(QStringLiteral("Charset"), QStringLiteral("ISO8859_1"));
    requireKnownCharset();
    db_old.SetOption(QStringLiteral("Charset"), charset);
    db_old.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("false"));
    // Looked for before this process opens it, which the look would find too.
    if (!db_old.Connected()) {
        const TFbConnection& reader = FbDump1.Connection() == &db_final ? db_final : db_old;
        RequireDatabaseNotInUse(db_old.Database(), reader.Username(), reader.Password(),
                                reader.Option(QStringLiteral("ClientLibrary")));
    }
    configureDeclaredReading(db_old, readNoneCharset(settingsFileReader(settingsFile_)));
    db_old.Connect();
    // CHAR columns and text BLOBs of character set NONE that step 3 leaves
    // NONE get back the bytes their readers know; a NONE text BLOB always
    // stays NONE.
    FbDump1.Options().SetKeepNoneCharBytes(!allText_);
    FbDump1.Options().SetKeepNoneBlobBytes(true);
    logSeparator();
    if (FbDump1.Connection() == &db_old)
        log(QStringLiteral("text read in each column's own character set; NONE text as ") +
            db_old.NoneText().Description());

    // The script takes the file's name only once it is whole, so a backup
    // that fails leaves an earlier quorra.sql as it was, never a part of one
    // that a restore would run.
    QSaveFile file(kDumpFile);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create file \"%1\": %2").arg(kDumpFile, file.errorString()));
    // It holds every row of the database: its owner's alone, whatever the
    // umask or an earlier quorra.sql allowed.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (view_.removeNullTicked()) {
        TRemoveNullSink sink(file);
        FbDump1.BackupToSink(sink);
    } else {
        FbDump1.BackupToStream(file);
    }
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\": %2").arg(kDumpFile, file.errorString()));

    logSucceeded(QStringLiteral("backup succeed!"));
    db_old.Disconnect();
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::restore_btnClick()
{
    requireReadyFor(Step::Restore);
    view_.setStepProgress(5);
    view_.setBusyCursor(CursorScope::Window, true);
    db_final.Disconnect();
    db_final.SetDatabase(db_old.Database());
    db_old.Disconnect();
    RequireDatabaseNotInUse(db_final.Database(), db_final.Username(), db_final.Password(),
                            db_final.Option(QStringLiteral("ClientLibrary")));
    db_final.Connect();
    logSeparator();
    FbDump1.SetConnection(&db_final);

    // Nothing changes unless the script is whole: valid text in the encoding
    // it is read in, ending with step 2's end marker, every table's rows as
    // many as the marker says.
    const bool removeNull = view_.removeNullTicked();
    const TDataScriptSummary checked = CheckDataScript(FbDump1, kDumpFile, removeNull,
                                                       [this] { view_.processPendingEvents(); });
    qint64 rows = 0;
    for (const TDumpTableCount& table : checked.marker.tables)
        rows += table.rows;
    const qsizetype tables = qsizetype(checked.marker.tables.size());
    log(QStringLiteral("%1 is whole: %2 %3, %4 %5, as step 2 wrote it")
            .arg(kDumpFile)
            .arg(tables)
            .arg(QLatin1String(tables == 1 ? "table" : "tables"))
            .arg(rows)
            .arg(QLatin1String(rows == 1 ? "row" : "rows")));

    TGuardedRestore guard(db_final, SetAsideFileName(QFileInfo(db_final.Database()).absoluteFilePath()),
                          [this](const QString& line) { log(line); });
    guard.PutBackLeftovers();
    guard.TakeOverSwitchedOffIndexes(SwitchedOffIndexesFileName(QFileInfo(db_final.Database()).absoluteFilePath()));
    const auto logLine = [this](const QString& line) { log(line); };
    TReloadWrites::PutBackLeftover(TDatabaseProfile::Of(db_final), logLine);
    // A step 4 that stopped after its rebuild left domains waiting for UTF8;
    // the script's text needs them UTF8.
    if (QFileInfo::exists(PendingUtf8FileName(QFileInfo(db_final.Database()).absoluteFilePath()))) {
        db_final.Disconnect();
        finishPendingUtf8();
        db_final.Connect();
    }
    TReloadWrites writes(TDatabaseProfile::Of(db_final), logLine);
    guard.Run([this, removeNull, &checked] {
        restoreFailures_ = 0;
        try {
            if (removeNull)
                FbDump1.RestoreUtf8File(kDumpFile);
            else
                FbDump1.RestoreFromFile(kDumpFile);
        } catch (const Abort&) {
            throw;
        } catch (const Error&) {
            // A stop cancels the statement in progress ("operation was
            // cancelled"); said as a stop seen between two statements is,
            // since the restore is rolled back all the same.
            if (const int signal = StopSignal())
                throw Error(stoppedRestoreText(signal));
            throw;
        }
        // The file read twice must be the same both times.
        if (FbDump1.RestoredStatements() != checked.handedOn)
            throw Error(QStringLiteral("%1 changed while it was restored; the restore was rolled back").arg(kDumpFile));
        return TRestoreTally{checked.marker.statements, restoreFailures_};
    });
    writes.PutBack();

    logSucceeded(QStringLiteral("restore succeed!"));
    db_final.Disconnect();
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::FbDump1Error(TDataScript&, const Error&, const QString& sql, TErrorAction& action)
{
    // The connection's error handler has logged the error itself.
    log(sql);
    ++restoreFailures_;
    // A stop request cancels the statement in progress; the script's break
    // then ends the run at once instead of going on with the next statement.
    action = StopRequested() ? eaAbort : eaContinue;
}

void TConverter::FbDump1RestoreProgress(int percent)
{
    // Called after every statement: a stop request that came between two
    // statements ends the restore here (it is rolled back as a whole).
    if (const int signal = StopSignal())
        throw Error(stoppedRestoreText(signal));
    view_.setRestoreProgress(percent);
    view_.processPendingEvents();
}

void TConverter::db_oldAfterConnect(TFbConnection&)
{
    // Always db_old's settings, whichever connection connected.
    logSeparator();
    log(db_old.Database() + QLatin1Char(' ') + db_old.Option(QStringLiteral("Charset")) + QLatin1Char(' ') +
        db_old.Option(QStringLiteral("UseUnicode")) + QStringLiteral(" connected"));
    logSeparator();
}

void TConverter::db_oldAfterDisconnect(TFbConnection&)
{
    logSeparator();
    log(QStringLiteral("disconnected"));
    logSeparator();
}

void TConverter::db_oldError(TFbConnection&, const EFbError& e, bool&)
{
    // Only logs: the error still leaves the handler and reaches the error box.
    logSeparator();
    log(e.message());
    if (IsLoginRefusal(e))
        log(LoginRefusalAdvice());
    logSeparator();
}

} // namespace recodex
