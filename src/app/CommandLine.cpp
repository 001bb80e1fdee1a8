#include "app/CommandLine.h"

#include "app/DumpCommand.h"
#include "app/ReportCommands.h"
#include "app/Terminal.h"
#include "common/ProgramDirectory.h"
#include "db/FbConnection.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/PlatformDefaults.h"
#include "script/FbScript.h"
#include "script/FbScriptProcessor.h"
#include "settings/SettingsFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace recodex {

namespace {

// Database messages join their status texts with CR, which a terminal would
// take as a return to the start of the line: one line per text instead.
QString oneLinePerText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void writeUtf8(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Prints what the window shows. The progress bar lives on the last line of
// standard error and is wiped before any other output, so that log lines
// reach a terminal whole.
class ConsoleView : public IConverterView {
public:
    explicit ConsoleView(bool removeNull) : removeNull_(removeNull), progress_(isTerminal(stderr)) {}
    ~ConsoleView() override { wipeProgress(); }
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;

    void appendLog(const QString& line) override
    {
        wipeProgress();
        writeUtf8(stdout, oneLinePerText(line) + QLatin1Char('\n'));
        drawProgress();
    }
    void setStepProgress(int step) override
    {
        step_ = step;
        backupTable_.clear();
        backupNumber_ = 0;
        backupPercent_ = -1;
        drawProgress();
    }
    void setRestoreProgress(int percent) override
    {
        // Called for every statement: the terminal hears only of changes.
        if (percent == percent_)
            return;
        percent_ = percent;
        drawProgress();
    }
    void setBackupProgress(const QString& table, int number, int count, int percent) override
    {
        // Called for every row.
        if (table == backupTable_ && percent == backupPercent_)
            return;
        const bool newTable = table != backupTable_ || number != backupNumber_;
        backupTable_ = table;
        backupNumber_ = number;
        backupCount_ = count;
        backupPercent_ = percent;
        if (progress_)
            drawProgress();
        else if (newTable)
            writeUtf8(stderr, QStringLiteral("recodex: backing up table %1/%2 %3\n").arg(number).arg(count).arg(table));
    }
    void setBusyCursor(CursorScope, bool) override {}
    void showMessage(const QString& text) override
    {
        refused_ = true;
        report(text);
    }
    void showError(const QString& text) override
    {
        failed_ = true;
        report(text);
    }
    void processPendingEvents() override { QCoreApplication::processEvents(); }
    bool removeNullTicked() const override { return removeNull_; }
    void setToolActivity(const QString& text) override
    {
        activity_ = text;
        if (progress_)
            drawProgress();
        else if (!text.isEmpty())
            writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(text));
    }

    bool failed() const { return failed_; }
    bool refused() const { return refused_; }

    void report(const QString& text)
    {
        wipeProgress();
        writeUtf8(stderr, QStringLiteral("recodex: ") + oneLinePerText(text) + QLatin1Char('\n'));
        drawProgress();
    }

private:
    void drawProgress()
    {
        if (!progress_ || step_ == 0)
            return;
        constexpr int kWidth = 20;
        const int filled = step_ * kWidth / 5;
        QString bar = QStringLiteral("\rstep %1/5 [%2%3]").arg(step_).arg(QString(filled, QLatin1Char('#')),
                                                                         QString(kWidth - filled, QLatin1Char('.')));
        if (step_ == 2 && !backupTable_.isEmpty())
            bar += QStringLiteral(" backup table %1/%2 %3 %4%")
                       .arg(backupNumber_)
                       .arg(backupCount_)
                       .arg(backupTable_)
                       .arg(backupPercent_);
        if (step_ == 5 && percent_ > 0)
            bar += QStringLiteral(" restore %1%").arg(percent_);
        if (!activity_.isEmpty())
            bar += QLatin1Char(' ') + activity_;
        writeUtf8(stderr, bar + QStringLiteral("\x1b[K"));
        drawn_ = true;
    }
    void wipeProgress()
    {
        if (!drawn_)
            return;
        writeUtf8(stderr, QStringLiteral("\r\x1b[K"));
        drawn_ = false;
    }

    bool removeNull_;
    bool progress_;
    bool drawn_ = false;
    int step_ = 0;
    int percent_ = 0;
    QString backupTable_;
    int backupNumber_ = 0;
    int backupCount_ = 0;
    int backupPercent_ = -1;
    QString activity_;
    bool failed_ = false;
    bool refused_ = false;
};

int usageError(const QString& text)
{
    writeUtf8(stderr, QStringLiteral("recodex: %1\nTry 'recodex --help'.\n").arg(text));
    return kExitUsage;
}

// --- exec ------------------------------------------------------------------

// A UTF-8 script file without a byte-order mark, read as if it had one, so
// that the script engine's mark test picks UTF-8 while the file is still read
// a block at a time. Random access, as the engine rewinds to test the mark.
class Utf8MarkedFile : public QIODevice {
public:
    explicit Utf8MarkedFile(const QString& path) : file_(path) {}

    bool open(OpenMode mode) override
    {
        if (!file_.open(QIODevice::ReadOnly)) {
            setErrorString(file_.errorString());
            return false;
        }
        at_ = 0;
        return QIODevice::open(mode | QIODevice::Unbuffered);
    }
    void close() override
    {
        file_.close();
        QIODevice::close();
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size() + kMark.size(); }
    bool seek(qint64 pos) override
    {
        if (!QIODevice::seek(pos) || !file_.seek(std::max<qint64>(0, pos - kMark.size())))
            return false;
        at_ = pos;
        return true;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 n = 0;
        while (at_ < kMark.size() && n < maxSize)
            data[n++] = kMark[at_++];
        if (n == maxSize)
            return n;
        const qint64 got = file_.read(data + n, maxSize - n);
        if (got < 0) {
            setErrorString(file_.errorString());
            return n > 0 ? n : -1;
        }
        at_ += got;
        return n + got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static inline const QByteArray kMark = QByteArrayLiteral("\xEF\xBB\xBF");
    QFile file_;
    qint64 at_ = 0;
};

bool startsWithMark(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(3);
    return head.startsWith("\xEF\xBB") || head.startsWith("\xFF\xFE");
}

// Copies a script in another encoding into a temporary UTF-8 file with a
// mark, a block at a time: the engine reads only the ANSI code page and the
// marked Unicode forms.
std::unique_ptr<QTemporaryFile> transcodeToUtf8(const QString& path, QStringDecoder& decoder, QString* error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return nullptr;
    }
    auto out = std::make_unique<QTemporaryFile>();
    if (!out->open()) {
        *error = out->errorString();
        return nullptr;
    }
    out->write("\xEF\xBB\xBF");
    QStringEncoder encoder(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            return nullptr;
        }
        const QString text = decoder.decode(block);
        if (out->write(encoder.encode(text)) < 0) {
            *error = out->errorString();
            return nullptr;
        }
    }
    if (!out->flush()) {
        *error = out->errorString();
        return nullptr;
    }
    return out;
}

QString settingOf(const QString& key, const QString& defaultValue)
{
    QString result;
    SettingsValue(programDirectory() + QStringLiteral("settings.ini"), QStringLiteral("DB"), key, defaultValue,
                  SettingsMode::Read, result);
    return result;
}

void reportStatementError(const QString& error, qint64 line, const QString& statement)
{
    QString text = QStringLiteral("recodex: line %1: %2\n").arg(line + 1).arg(oneLinePerText(error));
    QString shown = maskFbPasswords(statement.trimmed());
    if (!shown.isEmpty())
        text += shown + QLatin1Char('\n');
    writeUtf8(stderr, text);
}

} // namespace

int runExec(const ExecOptions& options)
{
    // What a script without a mark is read as: the ANSI code page, UTF-8 seen
    // through a mark, or any other encoding copied to UTF-8 first.
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<QTemporaryFile> transcoded;
    const bool marked = startsWithMark(options.script);
    if (!options.encoding.isEmpty() && !marked) {
        const auto known = QStringConverter::encodingForName(options.encoding.toUtf8().constData());
        if (known == QStringConverter::Utf8) {
            device = std::make_unique<Utf8MarkedFile>(options.script);
        } else {
            QStringDecoder decoder(options.encoding.toUtf8().constData());
            if (!decoder.isValid())
                return usageError(QStringLiteral("unknown encoding \"%1\"").arg(options.encoding));
            QString error;
            transcoded = transcodeToUtf8(options.script, decoder, &error);
            if (!transcoded) {
                writeUtf8(stderr, QStringLiteral("recodex: cannot read %1: %2\n").arg(options.script, error));
                return kExitFailed;
            }
            device = std::make_unique<QFile>(transcoded->fileName());
        }
    } else {
        device = std::make_unique<QFile>(options.script);
    }
    if (!device->open(QIODevice::ReadOnly)) {
        writeUtf8(stderr, QStringLiteral("recodex: cannot open %1: %2\n").arg(options.script, device->errorString()));
        return kExitFailed;
    }

    bool failed = false;
    try {
        TFbConnection connection;
        connection.SetUsername(settingOf(QStringLiteral("username"), QStringLiteral("SYSDBA")));
        connection.SetPassword(settingOf(QStringLiteral("password"), QString::fromUtf8(build::kDefaultPassword)));
        connection.SetOption(QStringLiteral("ClientLibrary"), settingOf(QStringLiteral("library"), defaultClientLibrary()));
        const QString charset = options.charset.isEmpty() ? QStringLiteral("NONE") : options.charset;
        connection.SetOption(QStringLiteral("Charset"), charset);
        connection.SetOption(QStringLiteral("UseUnicode"),
                             charset.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0 ? QStringLiteral("True")
                                                                                                : QStringLiteral("False"));
        if (!options.database.isEmpty())
            connection.SetDatabase(options.database);

        TFbScript script(&connection);
        QString current; // the statement in progress, for errors raised before it runs
        script.BeforeExecute = [&current](TDataScript&, QString& sql, bool&) { current = sql; };
        script.OnError = [&](TDataScript& sender, const Error& e, const QString& sql, TErrorAction& action) {
            reportStatementError(e.message(), sender.StartLine(), sql);
            failed = true;
            action = options.bail ? eaAbort : eaContinue;
        };

        TDataScriptUtils::Open(script, device.get());
        struct Let {
            TDataScript& script;
            ~Let() { TDataScriptUtils::Close(script); }
        } let{script};
        script.CheckProcessor();
        // Statement by statement, so that a client-side command that fails
        // (CONNECT, COMMIT ...) is reported like any other and the run goes on.
        qint64 lastErrorAt = -1;
        for (;;) {
            try {
                current.clear();
                if (!script.ExecuteNext())
                    break;
            } catch (const Abort&) {
                failed = true;
                break;
            } catch (const Error& e) {
                failed = true;
                const TParser* reader = script.Processor()->Reader();
                const qint64 at = reader ? reader->CurrPos() : -1;
                // A fault the reader cannot move past (a character the lexer
                // rejects) would repeat forever: reported once, it ends the run.
                if (at >= 0 && at == lastErrorAt)
                    break;
                reportStatementError(e.message(), script.StartLine(), current);
                if (options.bail || at < 0)
                    break;
                lastErrorAt = at;
            }
        }
        if (connection.Connected()) {
            TFbTransaction& transaction = script.ScriptTransaction();
            if (transaction.Active())
                transaction.Commit();
            connection.Disconnect();
        }
    } catch (const Abort&) {
        failed = true;
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(oneLinePerText(e.message())));
        failed = true;
    }
    return failed ? kExitFailed : kExitOk;
}

std::optional<std::vector<Step>> parseStepList(const QString& text, QString* error)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0)
        return std::vector<Step>{Step::Auto};
    std::vector<Step> steps;
    for (const QString& item : trimmed.split(QLatin1Char(','))) {
        const QString name = item.trimmed();
        bool number = false;
        const int value = name.toInt(&number);
        if (!number || value < 1 || value > 5 || name.size() != 1) {
            if (error)
                *error = name.isEmpty() ? QStringLiteral("empty item in the step list \"%1\"").arg(text)
                                        : QStringLiteral("unknown step \"%1\": use numbers 1 to 5 separated by "
                                                         "commas, or auto")
                                              .arg(name);
            return std::nullopt;
        }
        steps.push_back(static_cast<Step>(value));
    }
    return steps;
}

QString commandLineHelp()
{
    QStringList built;
    for (const StepInfo& info : TConverter::steps())
        if (TConverter::isAvailable(info.step))
            built << QString::fromUtf8(info.name);
    return QStringLiteral(
               "Usage: recodex\n"
               "       recodex convert [--steps LIST] [--keep-nulls] DATABASE\n"
               "       recodex exec [--database DATABASE] [--charset NAME] [--encoding NAME]\n"
               "                    [--bail] SCRIPT\n"
               "       recodex dump [--database DATABASE] [--charset NAME] [--tables LIST]\n"
               "                    [--query SQL] [--output FILE]\n"
               "       recodex check [--report FILE.html] DATABASE\n"
               "       recodex verify [--report FILE.html] [--removed-nulls] ORIGINAL CONVERTED\n"
               "       recodex --help | --version\n"
               "\n"
               "Without arguments Recodex opens its window.\n"
               "\n"
               "convert runs the window's start-up (settings.ini beside the program, the\n"
               "two connection profiles, the connect of fb/main.fdb), takes DATABASE as the\n"
               "database to convert, makes its folder the current directory (where\n"
               "quorra.sql and sqlupgrade.sql are found) and runs the listed steps as the\n"
               "window's buttons do.\n"
               "\n"
               "  --steps LIST   steps to run: numbers 1 to 5 separated by commas, or auto\n"
               "                 (the default: the five steps in order)\n"
               "  --keep-nulls   run as with \"remove null\" unticked\n"
               "  -h, --help     show this help\n"
               "  --version      show the version\n"
               "\n"
               "exec runs the SQL script SCRIPT statement by statement with the user name,\n"
               "password and client library (key library) of settings.ini. The script may\n"
               "CREATE DATABASE or CONNECT itself; SET TERM, COMMIT, ROLLBACK, SAVEPOINT,\n"
               "SET NAMES and the other client-side commands are carried out as isql does.\n"
               "Each data-definition statement is committed at once; what is still open\n"
               "at the end is committed.\n"
               "\n"
               "  --database DATABASE  connect to DATABASE before the first statement\n"
               "  --charset NAME       connection character set (default NONE; UTF8 sends\n"
               "                       and reads text as Unicode)\n"
               "  --encoding NAME      encoding of a script without a byte-order mark\n"
               "                       (default: the ANSI code page), such as UTF-8\n"
               "  --bail               stop at the first failing statement\n"
               "\n"
               "Each failing statement is reported on standard error with its line and\n"
               "text, and the run goes on; exit status 1 when any statement failed.\n"
               "\n"
               "dump writes the data script of a database (a DELETE line and one INSERT per\n"
               "row for every user table) in UTF-8 with a byte-order mark, as recodex exec\n"
               "and the restore read it back. User, password and client library come from\n"
               "settings.ini, as for exec.\n"
               "\n"
               "  --database DATABASE  the database (default: the key path of settings.ini)\n"
               "  --charset NAME       connection character set (default: the key Charset;\n"
               "                       UTF8 reads text as Unicode)\n"
               "  --tables LIST        tables to write, separated by commas or semicolons\n"
               "                       (default: every user table); quote mixed-case names\n"
               "  --query SQL          the rows of one table that SQL selects\n"
               "  --output FILE        the script file (default or -: standard output)\n"
               "\n"
               "%2"
               "\n"
               "Steps built into this version: %1.\n"
               "\n"
               "Log lines go to standard output, messages and errors to standard error.\n"
               "Exit status: 0 when every step ran to its end, 1 when an error or a refusal\n"
               "stopped the run, 2 for a wrong command line or a step this version lacks.\n")
        .arg(built.isEmpty() ? QStringLiteral("none") : built.join(QStringLiteral(", ")), reportCommandsHelp());
}

int runCommandLine(const QStringList& arguments)
{
    if (const std::optional<int> status = runReportCommand(arguments))
        return *status;
    prepareUtf8Console();

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    const QCommandLineOption stepsOption(QStringLiteral("steps"), QString(), QStringLiteral("LIST"),
                                         QStringLiteral("auto"));
    const QCommandLineOption keepNullsOption(QStringLiteral("keep-nulls"));
    const QCommandLineOption databaseOption(QStringLiteral("database"), QString(), QStringLiteral("DATABASE"));
    const QCommandLineOption charsetOption(QStringLiteral("charset"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption encodingOption(QStringLiteral("encoding"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption bailOption(QStringLiteral("bail"));
    const QCommandLineOption tablesOption(QStringLiteral("tables"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption queryOption(QStringLiteral("query"), QString(), QStringLiteral("SQL"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    parser.addOptions({helpOption, versionOption, stepsOption, keepNullsOption, databaseOption, charsetOption,
                       encodingOption, bailOption, tablesOption, queryOption, outputOption});
    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    if (parser.isSet(helpOption)) {
        writeUtf8(stdout, commandLineHelp());
        return kExitOk;
    }
    if (parser.isSet(versionOption)) {
        writeUtf8(stdout, QStringLiteral("recodex %1\n").arg(QString::fromUtf8(build::kVersion)));
        return kExitOk;
    }

    const QStringList positional = parser.positionalArguments();
    const bool execCommand = !positional.isEmpty() && positional.constFirst() == QStringLiteral("exec");
    const QString command = positional.isEmpty() ? QString() : positional.constFirst();
    // The commands each option belongs to.
    const std::vector<std::pair<const QCommandLineOption*, QStringList>> owners = {
        {&stepsOption, {"convert"}},        {&keepNullsOption, {"convert"}}, {&databaseOption, {"exec", "dump"}},
        {&charsetOption, {"exec", "dump"}}, {&encodingOption, {"exec"}},     {&bailOption, {"exec"}},
        {&tablesOption, {"dump"}},          {&queryOption, {"dump"}},        {&outputOption, {"dump"}}};
    for (const auto& [option, commands] : owners) {
        const bool known = command == u"convert" || command == u"exec" || command == u"dump";
        if (known && parser.isSet(*option) && !commands.contains(command))
            return usageError(QStringLiteral("--%1 does not apply to %2").arg(option->names().constFirst(), command));
    }
    if (command == QStringLiteral("dump")) {
        if (positional.size() != 1)
            return usageError(QStringLiteral("dump takes no argument besides its options"));
        DumpOptions options;
        options.database = parser.value(databaseOption);
        options.charset = parser.value(charsetOption);
        options.tables = parser.value(tablesOption);
        options.query = parser.value(queryOption);
        options.output = parser.value(outputOption);
        return runDump(options);
    }
    if (execCommand) {
        if (positional.size() != 2 || positional.at(1).isEmpty())
            return usageError(positional.size() < 2 ? QStringLiteral("exec needs the SCRIPT to run")
                                                    : QStringLiteral("exec takes one SCRIPT"));
        ExecOptions options;
        options.script = positional.at(1);
        options.database = parser.value(databaseOption);
        options.charset = parser.value(charsetOption);
        options.encoding = parser.value(encodingOption);
        options.bail = parser.isSet(bailOption);
        return runExec(options);
    }
    if (positional.isEmpty() || positional.constFirst() != QStringLiteral("convert"))
        return usageError(positional.isEmpty() ? QStringLiteral("missing command")
                                               : QStringLiteral("unknown command \"%1\"").arg(positional.constFirst()));
    if (positional.size() != 2 || positional.at(1).isEmpty())
        return usageError(positional.size() < 2 ? QStringLiteral("convert needs the DATABASE to convert")
                                                : QStringLiteral("convert takes one DATABASE"));
    QString listError;
    const std::optional<std::vector<Step>> steps = parseStepList(parser.value(stepsOption), &listError);
    if (!steps)
        return usageError(listError);

    ConsoleView view(!parser.isSet(keepNullsOption));
    TConverter converter(view, programDirectory());
    // The window shows a start-up error and stays usable; so does this run,
    // but its exit status remembers the error.
    converter.FormCreate();
    converter.databasePicked(positional.at(1));

    // Refuse before any step runs, so that a list is never half done for
    // want of a step that is not built.
    bool missing = false;
    for (Step step : *steps) {
        const std::vector<Step> unbuilt = TConverter::missingSteps(step);
        if (unbuilt.empty())
            continue;
        const StepInfo& info = TConverter::stepInfo(step);
        QString text = QStringLiteral("step %1 (%2) is not available in this version")
                           .arg(QString::fromUtf8(info.name), TConverter::displayCaption(info));
        QStringList parts;
        for (Step part : unbuilt)
            if (part != step)
                parts << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(TConverter::stepInfo(part).name),
                                                       TConverter::displayCaption(TConverter::stepInfo(part)));
        if (!parts.isEmpty())
            text += QStringLiteral(": it runs steps not built yet, %1").arg(parts.join(QStringLiteral(", ")));
        view.report(text);
        missing = true;
    }
    if (missing)
        return kExitUsage;

    for (Step step : *steps) {
        if (converter.click(step) != StepOutcome::Done || view.refused())
            return kExitFailed;
    }
    return view.failed() ? kExitFailed : kExitOk;
}

} // namespace recodex
