#include "pipeline/Converter.h"

#include "common/Error.h"
#include "common/ProgramDirectory.h"
#include "common/TextLines.h"
#include "db/FbError.h"
#include "dump/SqlNames.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/ConnectionSettings.h"
#include "pipeline/GuardedRestore.h"
#include "pipeline/LoginRefusal.h"
#include "pipeline/PlatformDefaults.h"
#include "pipeline/RebuildCycle.h"
#include "pipeline/RemoveNull.h"
#include "pipeline/Utf8Conversion.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <array>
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

} // namespace

TConverter::TConverter(IConverterView& view, QString programDir)
    : view_(view), cur(std::move(programDir))
{
    settingsFile_ = cur + QStringLiteral("settings.ini");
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

QString TConverter::readSetting(const QString& key, const QString& defaultValue)
{
    QString result;
    SettingsValue(settingsFile_, kSection, key, defaultValue, SettingsMode::Read, result);
    return result;
}

bool TConverter::runHandler(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const Abort&) {
        return false;
    } catch (const EFbError& e) {
        view_.showError(IsLoginRefusal(e) ? e.message() + QLatin1Char('\n') + LoginRefusalAdvice() : e.message());
    } catch (const Error& e) {
        view_.showError(e.message());
    } catch (const std::exception& e) {
        view_.showError(QString::fromUtf8(e.what()));
    }
    return false;
}

bool TConverter::FormCreate()
{
    // The order of the reads is what a first start leaves in settings.ini:
    // each missing key is inserted right after the header, so the file lists
    // the keys in the reverse order of their first reads.
    return runHandler([this] {
        const TSettingRead read = settingsFileReader(settingsFile_);
        dbName_ = readSetting(QStringLiteral("path"), QString());
        // username, password, library, Charset
        configureFromSettings(db_old, read);
        db_old.SetPort(3050);
        db_old.SetDatabase(dbName_);
        firebird_backup = readSetting(QStringLiteral("gbak"), defaultBackupTool());
        firebird_fix = readSetting(QStringLiteral("gfix"), defaultFixTool());
        configureDeclaredReading(db_old, readNoneCharset(read));
        allText_ = readAllText(read);

        // username, password
        configureFromSettings(db_final, read, {.clientLibrary = false, .charset = false});
        db_final.SetPort(3050);
        db_final.SetDatabase(fbSubPath(cur, QStringLiteral("main.fdb")));
        db_final.SetOption(QStringLiteral("ClientLibrary"), fbSubPath(cur, fbClientLibraryName()));
        db_final.SetOption(QStringLiteral("Charset"), QStringLiteral("UTF8"));
        db_final.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("true"));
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
        const QFileInfo file(fileName);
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
    return runStep(info);
}

StepOutcome TConverter::runStep(const StepInfo& info)
{
    return runHandler([this, &info] { (this->*info.handler)(); }) ? StepOutcome::Done : StepOutcome::Failed;
}

void TConverter::pre_convertClick()
{
    if (!QFileInfo(db_old.Database()).isFile()) {
        view_.showMessage(QStringLiteral("select DB"));
        return;
    }
    view_.setStepProgress(1);
    logSeparator();
    view_.setBusyCursor(CursorScope::Window, true);
    view_.setBusyCursor(CursorScope::Application, true);
    db_old.Disconnect();
    db_old.Close();
    rebuild(firebird_backup, QStringLiteral("the key gbak in settings.ini"), true);
    view_.setBusyCursor(CursorScope::Application, false);
    if (QFileInfo(kUpgradeScript).isFile())
        runUpgradeScript(kUpgradeScript);
    log(QStringLiteral("pre convert succeed!"));
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::clean_btnClick()
{
    view_.setStepProgress(4);
    view_.setBusyCursor(CursorScope::Window, true);
    logSeparator();
    view_.setBusyCursor(CursorScope::Application, true);
    db_old.Disconnect();
    db_old.Close();
    rebuild(fbSubPath(cur, fbBackupToolName()), QStringLiteral("the fb folder beside the program"), false);
    view_.setBusyCursor(CursorScope::Application, false);
    log(QStringLiteral("clean succeed!"));
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::all_btnClick()
{
    if (!QFileInfo(db_old.Database()).isFile()) {
        view_.showMessage(QStringLiteral("select DB"));
        return;
    }
    if (autoGuard_)
        autoGuard_->BeforeFirstStep(*this);
    keptOriginal_.clear();
    // An error leaves this handler and so ends the run; a step that refused
    // with a message box did not do its work either, and ends it too.
    for (Step step : kAutoSteps) {
        const int messages = view_.messages();
        (this->*stepInfo(step).handler)();
        if (view_.messages() != messages)
            return;
    }
    if (autoGuard_)
        autoGuard_->AfterLastStep(*this, keptOriginal_);
}

void TConverter::showActivity(const QString& text)
{
    view_.setToolActivity(text);
    view_.processPendingEvents();
}

void TConverter::rebuild(const QString& restoreTool, const QString& restoreToolOrigin, bool keepOriginal)
{
    RebuildPlan plan;
    plan.database = db_old.Database();
    plan.backupFile = cur + QStringLiteral("tmp.fbk");
    plan.fixTool = firebird_fix;
    plan.backupTool = firebird_backup;
    plan.restoreTool = restoreTool;
    plan.fixToolOrigin = QStringLiteral("the key gfix in settings.ini");
    plan.backupToolOrigin = QStringLiteral("the key gbak in settings.ini");
    plan.restoreToolOrigin = restoreToolOrigin;
    plan.user = db_old.Username();
    plan.password = db_old.Password();
    plan.clientLibrary = db_old.Option(QStringLiteral("ClientLibrary"));
    plan.keepOriginal = keepOriginal;

    RebuildEvents events;
    events.log = [this](const QString& line) { log(line); };
    events.activity = [this](const QString& text) { view_.setToolActivity(text); };
    try {
        const QString kept = RunRebuildCycle(plan, events);
        if (keepOriginal)
            keptOriginal_ = kept;
    } catch (const Abort&) {
        throw;
    } catch (const Error& e) {
        // The log is the record of the run; the error box goes away.
        logSeparator();
        log(e.message());
        logSeparator();
        throw;
    }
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
    const auto restoreDeclared =
        qScopeGuard([&] { db_old.SetOption(QStringLiteral("DeclaredCharsets"), declared); });
    db_old.Connect();
    restore_db.SetSQL(loadLinesSniffed(fileName));
    try {
        restore_db.Execute();
    } catch (const Abort&) {
        throw;
    } catch (const Error& e) {
        // The run goes on as designed, but an error that ended the script
        // early is not passed over in silence: the log shows it.
        logSeparator();
        log(QStringLiteral("%1 stopped: %2").arg(fileName, e.message()));
        logSeparator();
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
    view_.setStepProgress(3);
    view_.setBusyCursor(CursorScope::Window, true);
    getfields.SetSQL(Utf8FieldsQueryLines(allText_));
    ConvertFieldsToUtf8(db_old, getfields, genquery, [this](const QString& line) { log(line); }, allText_);
    // Left busy when the step fails, as every step leaves it.
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::backup_btnClick()
{
    view_.setBusyCursor(CursorScope::Window, true);
    view_.setStepProgress(2);
    const QString charset = readSetting(QStringLiteral("Charset"), QStringLiteral("ISO8859_1"));
    db_old.SetOption(QStringLiteral("Charset"), charset);
    db_old.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("false"));
    configureDeclaredReading(db_old, readNoneCharset(settingsFileReader(settingsFile_)));
    db_old.Connect();
    // CHAR columns and text BLOBs of character set NONE that step 3 leaves
    // NONE get back the bytes their readers know (from ODS 12 on the engine
    // changes no BLOB's character set).
    FbDump1.Options().SetKeepNoneCharBytes(!allText_);
    FbDump1.Options().SetKeepNoneBlobBytes(!allText_ || db_old.OdsVersion().Major >= 12);
    logSeparator();
    if (FbDump1.Connection() == &db_old)
        log(QStringLiteral("text read in each column's own character set; NONE text as ")
            + db_old.NoneText().Description());

    // The script takes the file's name only once it is whole, so a backup
    // that fails leaves an earlier quorra.sql as it was, never a part of one
    // that a restore would run.
    QSaveFile file(kDumpFile);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create file \"%1\": %2").arg(kDumpFile, file.errorString()));
    if (view_.removeNullTicked()) {
        TRemoveNullSink sink(file);
        FbDump1.BackupToSink(sink);
    } else {
        FbDump1.BackupToStream(file);
    }
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\": %2").arg(kDumpFile, file.errorString()));

    log(QStringLiteral("backup succeed!"));
    db_old.Disconnect();
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::restore_btnClick()
{
    view_.setStepProgress(5);
    view_.setBusyCursor(CursorScope::Window, true);
    db_final.Disconnect();
    db_final.SetDatabase(db_old.Database());
    db_final.Connect();
    logSeparator();
    FbDump1.SetConnection(&db_final);

    TGuardedRestore guard(db_final, SetAsideFileName(QFileInfo(db_final.Database()).absoluteFilePath()),
                          [this](const QString& line) { log(line); });
    guard.PutBackLeftovers();
    // A script that cannot be read stops the step before anything changes.
    {
        QFile script(kDumpFile);
        if (!script.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(kDumpFile, script.errorString()));
    }
    const bool removeNull = view_.removeNullTicked();
    guard.Run([this, removeNull] {
        restoreFailures_ = 0;
        if (removeNull)
            FbDump1.RestoreUtf8File(kDumpFile);
        else
            FbDump1.RestoreFromFile(kDumpFile);
        return TRestoreTally{FbDump1.RestoredStatements(), restoreFailures_};
    });

    log(QStringLiteral("restore succeed!"));
    db_final.Disconnect();
    view_.setBusyCursor(CursorScope::Window, false);
}

void TConverter::FbDump1Error(TDataScript&, const Error&, const QString& sql, TErrorAction& action)
{
    // The connection's error handler has logged the error itself.
    log(sql);
    ++restoreFailures_;
    action = eaContinue;
}

void TConverter::FbDump1RestoreProgress(int percent)
{
    view_.setRestoreProgress(percent);
    view_.processPendingEvents();
}

void TConverter::db_oldAfterConnect(TFbConnection&)
{
    // Always db_old's settings, whichever connection connected.
    logSeparator();
    log(db_old.Database() + QLatin1Char(' ') + db_old.Option(QStringLiteral("Charset")) + QLatin1Char(' ')
        + db_old.Option(QStringLiteral("UseUnicode")) + QStringLiteral(" connected"));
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
