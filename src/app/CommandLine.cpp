#include "app/CommandLine.h"

#include "app/DumpCommand.h"
#include "app/ReportCommands.h"
#include "app/Terminal.h"
#include "common/ProgramDirectory.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/ConversionStop.h"
#include "process/StopRequest.h"
#include "verify/VerifiedAuto.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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

void reportStatementFailure(const TStatementFailure& failure)
{
    QString text = QStringLiteral("recodex: line %1: %2\n").arg(failure.line).arg(oneLinePerText(failure.message));
    if (!failure.statement.isEmpty())
        text += failure.statement + QLatin1Char('\n');
    writeUtf8(stderr, text);
}

} // namespace

int runExec(const ExecOptions& options)
{
    TScriptExecReport report;
    report.statementFailed = reportStatementFailure;
    report.failed = [](const QString& message) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(oneLinePerText(message)));
    };
    report.usage = [](const QString& message) { usageError(message); };
    report.results = [](QByteArrayView utf8) {
        std::fwrite(utf8.data(), 1, static_cast<std::size_t>(utf8.size()), stdout);
    };
    switch (runScriptExec(options, programDirectory() + QStringLiteral("settings.ini"), report)) {
    case TScriptExecOutcome::Ok:
        return kExitOk;
    case TScriptExecOutcome::Usage:
        return kExitUsage;
    case TScriptExecOutcome::Failed:
        break;
    }
    return kExitFailed;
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
    return QStringLiteral(
               "Usage: recodex\n"
               "       recodex convert [--steps LIST] [--keep-nulls] [--all-text] DATABASE\n"
               "       recodex exec [--database DATABASE] [--charset NAME] [--encoding NAME]\n"
               "                    [--bail] [--no-fast-insert] SCRIPT\n"
               "       recodex dump [--database DATABASE] [--charset NAME] [--tables LIST]\n"
               "                    [--query SQL] [--output FILE]\n"
               "       recodex check [--report FILE.html] [--all-text] DATABASE\n"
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
               "  --all-text     make CHAR columns and text BLOBs UTF8 too, not only VARCHAR\n"
               "                 columns (as the key AllText=true of settings.ini does)\n"
               "  -h, --help     show this help\n"
               "  --version      show the version\n"
               "\n"
               "exec runs the SQL script SCRIPT statement by statement with the user name,\n"
               "password and client library (key library) of settings.ini. The script may\n"
               "CREATE DATABASE or CONNECT itself; SET TERM, COMMIT, ROLLBACK, SAVEPOINT,\n"
               "SET NAMES and the other client-side commands, and isql's own (INPUT, SET LIST,\n"
               "SET BAIL, EXIT, QUIT ...), are carried out as isql does. Each data-definition\n"
               "statement is committed at once; what is still open at the end is committed.\n"
               "The rows of SELECT statements are printed on standard output in isql's layout.\n"
               "\n"
               "  --database DATABASE  connect to DATABASE before the first statement\n"
               "  --charset NAME       connection character set (default NONE; UTF8 sends\n"
               "                       and reads text as Unicode)\n"
               "  --encoding NAME      encoding of a script without a byte-order mark\n"
               "                       (default: the ANSI code page), such as UTF-8\n"
               "  --bail               stop at the first failing statement and roll back\n"
               "                       what is not committed (as SET BAIL ON)\n"
               "  --no-fast-insert     execute each INSERT as its own text; by default\n"
               "                       INSERTs of plain literals run through one prepared\n"
               "                       statement per table, with the same results\n"
               "\n"
               "Each failing statement is reported on standard error with its line and\n"
               "text, and the run goes on; exit status 1 when any statement failed. A lost\n"
               "connection or a full disk ends the run at once. A last statement without\n"
               "its terminator is not run (as isql refuses it), and a script whose bytes\n"
               "are not valid in its encoding is refused before anything runs.\n"
               "\n"
               "dump writes the data script of a database (a DELETE line and one INSERT per\n"
               "row for every user table) in UTF-8 with a byte-order mark, as recodex exec\n"
               "and the restore read it back. User, password and client library come from\n"
               "settings.ini, as for exec.\n"
               "\n"
               "  --database DATABASE  the database (default: the key path of settings.ini)\n"
               "  --charset NAME       connection character set; UTF8 reads text as Unicode\n"
               "                       (default: each column in its own character set and\n"
               "                       NONE text as the key NoneCharset says, as step 2)\n"
               "  --tables LIST        tables to write, separated by commas or semicolons\n"
               "                       (default: every user table); quote mixed-case names\n"
               "  --query SQL          the rows of one table that SQL selects\n"
               "  --output FILE        the script file (default or -: standard output)\n"
               "\n"
               "%1"
               "\n"
               "Log lines go to standard output, messages and errors to standard error.\n"
               "Exit status: 0 when every step ran to its end, 1 when an error or a refusal\n"
               "stopped the run, 2 for a wrong command line, 128 + the signal's number\n"
               "(130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP) when a signal stopped\n"
               "convert: the running tool or statement is ended, the step puts back what\n"
               "it changed, and the log says what state the database is in.\n")
        .arg(reportCommandsHelp());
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
    const QCommandLineOption allTextOption(QStringLiteral("all-text"));
    const QCommandLineOption databaseOption(QStringLiteral("database"), QString(), QStringLiteral("DATABASE"));
    const QCommandLineOption charsetOption(QStringLiteral("charset"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption encodingOption(QStringLiteral("encoding"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption bailOption(QStringLiteral("bail"));
    const QCommandLineOption noFastInsertOption(QStringLiteral("no-fast-insert"));
    const QCommandLineOption tablesOption(QStringLiteral("tables"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption queryOption(QStringLiteral("query"), QString(), QStringLiteral("SQL"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    parser.addOptions({helpOption, versionOption, stepsOption, keepNullsOption, allTextOption, databaseOption,
                       charsetOption, encodingOption, bailOption, noFastInsertOption, tablesOption, queryOption,
                       outputOption});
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
        {&tablesOption, {"dump"}},          {&queryOption, {"dump"}},        {&outputOption, {"dump"}},
        {&noFastInsertOption, {"exec"}},    {&allTextOption, {"convert"}}};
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
        options.fastInsert = !parser.isSet(noFastInsertOption);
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

    // From here on SIGINT, SIGTERM and SIGHUP stop the run in order: the
    // running tool or statement ends, the step puts back what it changed and
    // says so, and the exit status is the shell's for the signal.
    InstallConversionStop();
    ConsoleView view(!parser.isSet(keepNullsOption));
    TVerifiedAuto autoGuard;
    TConverter converter(view, programDirectory());
    converter.setAutoGuard(&autoGuard);
    // The window shows a start-up error and stays usable; so does this run,
    // but its exit status remembers the error. Without its settings no step
    // can run at all.
    converter.FormCreate();
    if (!converter.settingsError().isEmpty())
        return kExitFailed;
    if (parser.isSet(allTextOption))
        converter.setAllText(true);
    converter.databasePicked(positional.at(1));

    for (Step step : *steps) {
        if (const int signal = StopSignal())
            return StopExitStatus(signal);
        const StepOutcome outcome = converter.click(step);
        if (const int signal = StopSignal())
            return StopExitStatus(signal);
        if (outcome != StepOutcome::Done || view.refused())
            return kExitFailed;
    }
    return view.failed() ? kExitFailed : kExitOk;
}

} // namespace recodex
