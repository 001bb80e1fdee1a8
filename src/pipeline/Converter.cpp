#include "pipeline/Converter.h"

#include "common/Error.h"
#include "common/ProgramDirectory.h"
#include "db/FbError.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/ConnectionSettings.h"
#include "pipeline/PlatformDefaults.h"
#include "pipeline/Utf8Conversion.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace recodex {

namespace {

const QString kSection = QStringLiteral("DB");

// Each later issue plugs its handler in here; until then the slot stays null
// and a click tells the user that the step is not available.
constexpr std::array<StepInfo, 6> kSteps{{
    {Step::PreConvert, "1", "1. pre convert              ", nullptr},
    {Step::Backup, "2", "2. backup data to text ", nullptr},
    {Step::Utf8, "3", "3. convert fields to utf8", &TConverter::utf8_btnClick},
    {Step::Clean, "4", "4. clean && convert        ", nullptr},
    {Step::Restore, "5", "5. restore data             ", nullptr},
    {Step::Auto, "auto", "auto", nullptr},
}};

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

bool TConverter::isAvailable(Step step) { return stepInfo(step).handler != nullptr; }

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
    if (info.handler == nullptr) {
        view_.showMessage(QStringLiteral("The step \"%1\" is not available in this version of Recodex.")
                              .arg(displayCaption(info)));
        return StepOutcome::NotAvailable;
    }
    FlagGuard running(stepRunning_);
    return runStep(info);
}

StepOutcome TConverter::runStep(const StepInfo& info)
{
    return runHandler([this, &info] { (this->*info.handler)(); }) ? StepOutcome::Done : StepOutcome::Failed;
}

void TConverter::utf8_btnClick()
{
    view_.setStepProgress(3);
    view_.setBusyCursor(CursorScope::Window, true);
    ConvertFieldsToUtf8(db_old, getfields, genquery, [this](const QString& line) { log(line); });
    // Left busy when the step fails, as every step leaves it.
    view_.setBusyCursor(CursorScope::Window, false);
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
    logSeparator();
}

} // namespace recodex
