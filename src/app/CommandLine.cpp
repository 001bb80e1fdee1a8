/*
 * Runs the command line. runCommandLine registers every option of every command from the table in
 * one parser, refuses options that belong to another command, and hands the chosen command a
 * TCliArguments. convert gathers database paths from its operands and a --list file, parses
 * --steps, and drives one TConverter per database through ConsoleView, which prints the log,
 * messages and a progress bar. A run over several databases ends with a text summary and an HTML
 * page. exec fills ExecOptions and passes the script engine's reports to the console; exit
 * statuses are kExitOk, kExitFailed, kExitUsage or a stopping signal's status.
 */
#include "app/CommandLine.h"

#include "app/CliCommands.h"
#include "app/Terminal.h"
#include "common/Error.h"
#include "common/ProgramDirectory.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/ConversionStop.h"
#include "process/StopRequest.h"
#include "verify/HtmlReport.h"
#include "verify/VerifiedAuto.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace recodex {

namespace {

// The numbered steps of the converter's table (auto is not one of them).
int numberedStepCount()
{
    // Counts every entry of TConverter::steps() except Auto. Both the progress bar's denominator
    // and the step list's error message use this count, so a step added to the table changes both.
    int count = 0;
    for (const StepInfo& info : TConverter::steps())
        count += info.step == Step::Auto ? 0 : 1;
    return count;
}

// Prints what the window shows. The progress bar lives on the last line of
// standard error and is wiped before any other output, so that log lines
// reach a terminal whole.
class ConsoleView : public IConverterView {
public:
    // `prefix` comes first on the progress bar ("database 2 of 5  ").
    ConsoleView(bool removeNull, QString prefix)
        : removeNull_(removeNull), progress_(line_.shown()), prefix_(std::move(prefix))
    {
    }
    // Not copyable: one view owns one progress line.
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;

    // Wipes the bar first so the log line does not mix with it, writes the line to standard
    // output, then redraws the bar below it.
    void appendLog(const QString& line) override
    {
        wipeProgress();
        writeUtf8(stdout, oneLinePerText(line) + QLatin1Char('\n'));
        drawProgress();
    }
    // Entering a step drops the previous step's backup table, number and percent, so the bar never
    // shows a stale table. backupPercent_ goes back to -1, so the new step's first backup report
    // is never taken for a repeat.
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
        // A new table means a change of name or of index. Without a progress bar, only these
        // changes print a line, so a table writes one line however often its percent changes.
        const bool newTable = table != backupTable_ || number != backupNumber_;
        backupTable_ = table;
        backupNumber_ = number;
        backupCount_ = count;
        backupPercent_ = percent;
        // progress_ holds line_.shown() from construction. With a bar, the detail goes onto it;
        // without one, a plain line on standard error marks each new table.
        if (progress_)
            drawProgress();
        else if (newTable)
            writeUtf8(stderr, QStringLiteral("recodex: backing up table %1/%2 %3\n").arg(number).arg(count).arg(table));
    }
    void setBusyCursor(CursorScope, bool) override {}
    void showMessage(const QString& text) override
    {
        // A message counts as a refusal: convertOne stops the steps after it even when the step
        // itself reports Done. lastError_ keeps only the first line, for the one-line summary.
        refused_ = true;
        lastError_ = oneLinePerText(text).section(QLatin1Char('\n'), 0, 0);
        report(text);
    }
    void showError(const QString& text) override
    {
        // An error marks the run failed but does not end the step loop; convertOne turns it into
        // kExitFailed only after the last step.
        failed_ = true;
        lastError_ = oneLinePerText(text).section(QLatin1Char('\n'), 0, 0);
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
    const QString& lastError() const { return lastError_; }

    // Writes the view's own messages and errors. Like appendLog it wipes and redraws the bar, but
    // it writes to standard error with the recodex: prefix.
    void report(const QString& text)
    {
        wipeProgress();
        writeUtf8(stderr, QStringLiteral("recodex: ") + oneLinePerText(text) + QLatin1Char('\n'));
        drawProgress();
    }

private:
    void drawProgress()
    {
        // Nothing is drawn without a terminal bar, or before the first step has been announced.
        if (!progress_ || step_ == 0)
            return;
        constexpr int kWidth = 20;
        const int count = numberedStepCount();
        // With six numbered steps and step 3 running, filled = 3 * 20 / 6 = 10, giving ten # and
        // ten dots. The integer division rounds down, so the bar is full only on the last step.
        const int filled = step_ * kWidth / count;
        QString bar = prefix_ + QStringLiteral("step %1/%2 [%3%4]")
                                    .arg(step_)
                                    .arg(count)
                                    .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('.')));
        // Backup detail is appended only while step 2 is current and a table has been reported.
        // The restore percent is appended only during step 5, once it is above zero.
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
        // TProgressLine replaces what the last line of standard error showed before with this bar.
        line_.show(bar);
    }
    void wipeProgress() { line_.wipe(); }

    // Must stay declared before progress_: members are built in declaration order, and the
    // constructor reads line_.shown() into progress_.
    TProgressLine line_;
    bool removeNull_;
    bool progress_;
    QString prefix_;
    QString lastError_;
    // 0 means no step yet, which keeps drawProgress silent.
    int step_ = 0;
    int percent_ = 0;
    QString backupTable_;
    int backupNumber_ = 0;
    int backupCount_ = 0;
    // -1 is never a real percent, so the first report for a table always passes the repeat check
    // in setBackupProgress.
    int backupPercent_ = -1;
    QString activity_;
    bool failed_ = false;
    bool refused_ = false;
};

// --- exec ------------------------------------------------------------------

void reportStatementFailure(const TStatementFailure& failure)
{
    // Prints one line with the script line number and message, then the failing statement's text,
    // when there is one, after it.
    QString text = QStringLiteral("recodex: line %1: %2\n").arg(failure.line).arg(oneLinePerText(failure.message));
    if (!failure.statement.isEmpty())
        text += failure.statement + QLatin1Char('\n');
    writeUtf8(stderr, text);
}

} // namespace

// Connects the script engine's four report callbacks to the console. Statement failures and other
// failures go to standard error, usage problems go through usageError, and query results are UTF-8
// bytes written unchanged to standard output. settings.ini is read from the program's directory.
int runExec(const ExecOptions& options)
{
    TScriptExecReport report;
    report.statementFailed = reportStatementFailure;
    report.failed = [](const QString& message) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(oneLinePerText(message)));
    };
    // usageError's return value is dropped here; the exit status comes from the outcome the engine
    // returns.
    report.usage = [](const QString& message) { usageError(message); };
    report.results = [](QByteArrayView utf8) {
        std::fwrite(utf8.data(), 1, static_cast<std::size_t>(utf8.size()), stdout);
    };
    switch (runScriptExec(options, programDirectory() + QStringLiteral("settings.ini"), report)) {
    case TScriptExecOutcome::Ok: return kExitOk;
    case TScriptExecOutcome::Usage: return kExitUsage;
    case TScriptExecOutcome::Failed: break;
    }
    // Failed, and any value outside the three cases, ends as kExitFailed.
    return kExitFailed;
}

// The whole trimmed text is first matched against the Auto entry, so "auto" or " AUTO " gives
// exactly {Auto}. Otherwise the text is split on commas, and each trimmed item must name a
// numbered step, compared case-insensitively with the table's names; order and duplicates are kept
// as typed. "1, 3,5" gives three steps. "1,,3" fails as an empty item, and "auto,1" fails because
// Auto may not appear inside a list. error may be null.
std::optional<std::vector<Step>> parseStepList(const QString& text, QString* error)
{
    const auto named = [](const QString& name) -> const StepInfo* {
        for (const StepInfo& info : TConverter::steps())
            if (name.compare(QString::fromLatin1(info.name), Qt::CaseInsensitive) == 0)
                return &info;
        return nullptr;
    };
    const QString trimmed = text.trimmed();
    if (const StepInfo* info = named(trimmed); info && info->step == Step::Auto)
        return std::vector<Step>{Step::Auto};
    std::vector<Step> steps;
    for (const QString& item : trimmed.split(QLatin1Char(','))) {
        const QString name = item.trimmed();
        const StepInfo* info = named(name);
        if (!info || info->step == Step::Auto) {
            if (error)
                *error = name.isEmpty() ? QStringLiteral("empty item in the step list \"%1\"").arg(text)
                                        : QStringLiteral("unknown step \"%1\": use numbers 1 to %2 separated by "
                                                         "commas, or auto")
                                              .arg(name)
                                              .arg(numberedStepCount());
            return std::nullopt;
        }
        steps.push_back(info->step);
    }
    return steps;
}

// Builds the help from the command table: one synopsis line per command, then each command's
// paragraph with an aligned option list, then the general options and the exit-status note. Adding
// a command to the table needs no change here.
QString commandLineHelp()
{
    QString text = QStringLiteral("Usage: recodex\n");
    for (const TCliCommand& command : cliCommands())
        text += QStringLiteral("       ") + cliSynopsis(command) + QLatin1Char('\n');
    text += QStringLiteral("       recodex --help | --version\n"
                           "\n"
                           "Without arguments Recodex opens its window.\n");
    // Lays out an option in two columns. The first line is two spaces plus the head, padded to 22
    // characters, then a space, so help text starts in column 23. Later lines of the help, split
    // on newlines, are indented by 23 spaces. A head longer than 22 characters is not cut; it
    // pushes its first help line to the right.
    const auto optionLines = [](const QString& head, const QString& help) {
        constexpr int kColumn = 23;
        QString lines;
        const QStringList parts = help.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < parts.size(); ++i)
            lines += (i == 0 ? (QStringLiteral("  ") + head).leftJustified(kColumn - 1) + QLatin1Char(' ')
                             : QString(kColumn, QLatin1Char(' '))) +
                     parts.at(i) + QLatin1Char('\n');
        return lines;
    };
    for (const TCliCommand& command : cliCommands()) {
        text += QLatin1Char('\n') + QString::fromUtf8(command.help);
        if (!command.options.empty())
            text += QLatin1Char('\n');
        for (const TCliOption& option : command.options) {
            QString head = QStringLiteral("--") + QString::fromLatin1(option.name);
            // An empty valueName marks a switch, which shows no value placeholder.
            if (*option.valueName != '\0')
                head += QLatin1Char(' ') + QString::fromLatin1(option.valueName);
            text += optionLines(head, QString::fromUtf8(option.help));
        }
    }
    text += QLatin1Char('\n') + optionLines(QStringLiteral("-h, --help"), QStringLiteral("show this help")) +
            optionLines(QStringLiteral("--version"), QStringLiteral("show the version"));
    text += QStringLiteral("\n"
                           "Log lines go to standard output, messages and errors to standard error.\n"
                           "Exit status: 0 when every step ran to its end, 1 when an error or a refusal\n"
                           "stopped the run, 2 for a wrong command line, 128 + the signal's number\n"
                           "(130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP) when a signal stopped\n"
                           "convert: the running tool or statement is ended, the step puts back what\n"
                           "it changed, and the log says what state the database is in.\n");
    return text;
}

// Takes exactly one non-empty operand. No operand gets "needs" and anything else gets "takes one".
// --no-fast-insert is the negative switch, so fast insert stays on unless it is given.
int runExecCommand(const TCliArguments& arguments)
{
    const QStringList& operands = arguments.operands();
    if (operands.size() != 1 || operands.at(0).isEmpty())
        return usageError(operands.isEmpty() ? QStringLiteral("exec needs the SCRIPT to run")
                                             : QStringLiteral("exec takes one SCRIPT"));
    ExecOptions options;
    options.script = operands.at(0);
    options.database = arguments.value("database");
    options.charset = arguments.value("charset");
    options.encoding = arguments.value("encoding");
    options.bail = arguments.isSet("bail");
    options.fastInsert = !arguments.isSet("no-fast-insert");
    return runExec(options);
}

namespace {

// The parsed convert options, shared by every database of one run.
struct ConvertOptions {
    std::vector<Step> steps;
    bool removeNull = true;
    bool allText = false;
};

// How the conversion of one database ended, for the summary of a run of many.
struct ConvertResult {
    QString database;
    int status = kExitFailed;
    double seconds = 0;
    QString error; // the first line of the error that stopped it
    TVerifiedAutoResult verified;
};

// Converts one database with its own view, auto guard and TConverter. On every way out, finish
// records the status, the elapsed seconds, the view's last error and the guard's result.
// writeReports is passed to the guard: it is false for a single database and true in a batch.
ConvertResult convertOne(const QString& database, const ConvertOptions& options, const QString& progressPrefix,
                         bool writeReports)
{
    ConvertResult result;
    result.database = database;
    QElapsedTimer clock;
    clock.start();
    ConsoleView view(options.removeNull, progressPrefix);
    TVerifiedAuto autoGuard;
    autoGuard.SetWriteReports(writeReports);
    // Captures result, clock, view and autoGuard by reference and returns a copy of result, so
    // each early return takes a snapshot of that moment.
    const auto finish = [&](int status) {
        result.status = status;
        result.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        result.error = view.lastError();
        result.verified = autoGuard.Result();
        return result;
    };
    TConverter converter(view, programDirectory());
    converter.setAutoGuard(&autoGuard);
    // The window shows a start-up error and stays usable; so does this run,
    // but its exit status remembers the error. Without its settings no step
    // can run at all.
    converter.FormCreate();
    // A settings error stops here with kExitFailed before any step. Other errors FormCreate
    // reports through the view leave the run going.
    if (!converter.settingsError().isEmpty())
        return finish(kExitFailed);
    if (options.allText)
        converter.setAllText(true);
    converter.databasePicked(database);

    // The stop signal is checked before each step and again after it, so a signal that arrived
    // during a step wins over that step's outcome. A step that is not Done, or a refusal, ends the
    // run with kExitFailed.
    for (Step step : options.steps) {
        if (const int signal = StopSignal())
            return finish(StopExitStatus(signal));
        const StepOutcome outcome = converter.click(step);
        if (const int signal = StopSignal())
            return finish(StopExitStatus(signal));
        if (outcome != StepOutcome::Done || view.refused())
            return finish(kExitFailed);
    }
    // Every step ran, but an error shown along the way still makes the status kExitFailed.
    return finish(view.failed() ? kExitFailed : kExitOk);
}

// "ok      12.3 s  3 tables, 1,204 rows  /srv/db/shop.fdb  reports: ..."
QString summaryLine(const ConvertResult& r)
{
    // The status word is padded to six characters like FAILED, and the seconds are right-aligned
    // in seven characters with one decimal (12.3 becomes "   12.3"), so columns line up across
    // databases.
    QString line = QStringLiteral("%1 %2 s  ")
                       .arg(r.status == kExitOk ? QStringLiteral("ok    ") : QStringLiteral("FAILED"))
                       .arg(r.seconds, 7, 'f', 1);
    // Table and row counts appear only when the guard verified the database. Rows use the C
    // locale's grouping, so 1204 prints as 1,204, and a count of exactly one takes the singular
    // noun.
    if (r.verified.verified)
        line += QStringLiteral("%1 %2, %3 %4  ")
                    .arg(r.verified.tables)
                    .arg(r.verified.tables == 1 ? QStringLiteral("table") : QStringLiteral("tables"))
                    .arg(QLocale::c().toString(r.verified.rows))
                    .arg(r.verified.rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    line += r.database;
    if (!r.verified.reports.isEmpty())
        line += QStringLiteral("  reports: ") + r.verified.reports.join(QStringLiteral(", "));
    // A failed line ends with the first line of its last error.
    if (r.status != kExitOk && !r.error.isEmpty())
        line += QStringLiteral("  ") + r.error;
    return line;
}

// Writes the batch summary as one HTML page: a heading with the database and failure counts, then
// one table row per result, with failed rows marked by the failed class. Database names, errors
// and report links are HTML-escaped, and reports become file URLs showing only the file name.
// Tables and rows stay blank for an unverified database.
QString summaryHtml(const std::vector<ConvertResult>& results, int failed)
{
    const auto esc = [](const QString& text) { return text.toHtmlEscaped(); };
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Recodex: %1 "
                                  "databases</title>\n<style>body{font-family:sans-serif}table{border-collapse:"
                                  "collapse}td,th{border:1px solid #999;padding:2px 6px;text-align:left}"
                                  ".failed{color:#b00}</style></head><body>\n<h1>Recodex convert: %1 databases, %2 "
                                  "failed</h1>\n<table>\n<tr><th>result</th><th>database</th><th>time (s)</th>"
                                  "<th>tables</th><th>rows</th><th>reports</th><th>error</th></tr>\n")
                       .arg(results.size())
                       .arg(failed);
    for (const ConvertResult& r : results) {
        QString reports;
        for (const QString& page : r.verified.reports)
            reports += QStringLiteral("<a href=\"%1\">%2</a> ")
                           .arg(esc(QUrl::fromLocalFile(page).toString()), esc(QFileInfo(page).fileName()));
        html += QStringLiteral(
                    "<tr%1><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td><td>%8</td></tr>\n")
                    .arg(r.status == kExitOk ? QString() : QStringLiteral(" class=\"failed\""),
                         r.status == kExitOk ? QStringLiteral("ok") : QStringLiteral("failed"), esc(r.database),
                         QString::number(r.seconds, 'f', 1),
                         r.verified.verified ? QString::number(r.verified.tables) : QString(),
                         r.verified.verified ? QString::number(r.verified.rows) : QString(), reports, esc(r.error));
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    return html;
}

// The paths of a list file: one a line; empty lines and lines starting with
// # are skipped. Relative paths are taken from the current directory.
std::optional<QStringList> readDatabaseList(const QString& file, QString* error)
{
    QFile list(file);
    // error must not be null here; it is written on failure without a check.
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the list %1: %2").arg(file, list.errorString());
        return std::nullopt;
    }
    QStringList paths;
    for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'))) {
        // Each line is trimmed before the checks, so indented # lines are skipped and a line of
        // spaces counts as empty.
        const QString path = line.trimmed();
        if (!path.isEmpty() && !path.startsWith(QLatin1Char('#')))
            paths << path;
    }
    return paths;
}

} // namespace

// Collects databases from the operands and then the --list file, parses the steps (auto when
// --steps is absent) and the switches. It then converts one database directly, or every database
// in turn followed by a summary.
int runConvertCommand(const TCliArguments& arguments)
{
    QStringList databases = arguments.operands();
    if (arguments.isSet("list")) {
        QString error;
        const std::optional<QStringList> listed = readDatabaseList(arguments.value("list"), &error);
        if (!listed)
            return usageError(error);
        databases += *listed;
    }
    // An empty operand anywhere, such as "" on the shell, is refused the same way as no database
    // at all.
    if (databases.isEmpty() || databases.contains(QString()))
        return usageError(QStringLiteral("convert needs the DATABASE to convert"));
    ConvertOptions options;
    QString listError;
    const std::optional<std::vector<Step>> steps = parseStepList(arguments.isSet("steps") ? arguments.value("steps")
                                                                                          : QStringLiteral("auto"),
                                                                 &listError);
    if (!steps)
        return usageError(listError);
    options.steps = *steps;
    options.removeNull = !arguments.isSet("keep-nulls");
    options.allText = arguments.isSet("all-text");

    // From here on SIGINT, SIGTERM and SIGHUP stop the run in order: the
    // running tool or statement ends, the step puts back what it changed and
    // says so, and the exit status is the shell's for the signal.
    InstallConversionStop();
    // A single database without --list returns its own status with no counter prefix, no reports
    // and no summary. A --list holding only one path still takes the batch path.
    if (databases.size() == 1 && !arguments.isSet("list"))
        return convertOne(databases.constFirst(), options, QString(), false).status;

    // Each database makes its own folder the current directory: the paths
    // and the summary page are fixed against the folder the run started in.
    const QString startFolder = QDir::currentPath();
    // Relative paths become absolute against the start folder before the first conversion changes
    // the current directory, so a relative list entry is taken from where the run started, not
    // from the list file's folder.
    for (QString& database : databases)
        database = QFileInfo(QDir(startFolder), database).absoluteFilePath();
    std::vector<ConvertResult> results;
    int failed = 0;
    int stopStatus = 0;
    // Without a terminal there is no bar to carry the counter, so a plain line on standard error
    // names each database. Standard output always gets one, between the log lines.
    const bool terminal = isTerminal(stderr);
    for (qsizetype k = 0; k < databases.size() && stopStatus == 0; ++k) {
        const QString counter = QStringLiteral("database %1 of %2").arg(k + 1).arg(databases.size());
        if (!terminal)
            writeUtf8(stderr, QStringLiteral("recodex: %1: %2\n").arg(counter, databases.at(k)));
        writeUtf8(stdout, QStringLiteral("%1: %2\n").arg(counter, databases.at(k)));
        results.push_back(convertOne(databases.at(k), options, counter + QStringLiteral("  "), true));
        const int status = results.back().status;
        failed += status == kExitOk ? 0 : 1;
        // A status above kExitUsage comes from a stopping signal. It ends the loop, and the
        // databases after it are not started.
        if (status > kExitUsage)
            stopStatus = status;
    }

    // Converted counts the results that ended ok. With five databases, where the first converts,
    // the second fails and a signal stops the third, this reads 1 of 5 databases converted, 2
    // failed, the rest not started.
    QString summary = QStringLiteral("Summary: %1 of %2 databases converted, %3 failed%4\n")
                          .arg(results.size() - static_cast<size_t>(failed))
                          .arg(databases.size())
                          .arg(failed)
                          .arg(stopStatus ? QStringLiteral(", the rest not started (stopped by a signal)") : QString());
    for (const ConvertResult& r : results)
        summary += summaryLine(r) + QLatin1Char('\n');
    // The page goes into the start folder. If writing it throws, the error is printed and the run
    // counts as failed, so the exit status is 1 even when every database converted, unless a
    // signal stopped the run.
    const QString page = QDir(startFolder).filePath(QStringLiteral("recodex-summary.html"));
    try {
        WriteHtmlFile(page, summaryHtml(results, failed));
        summary += QStringLiteral("The summary is also in %1\n").arg(page);
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(e.message()));
        failed = std::max(failed, 1);
    }
    writeUtf8(stdout, summary);
    // A signal's status takes precedence over any failure count.
    if (stopStatus)
        return stopStatus;
    return failed ? kExitFailed : kExitOk;
}

int runCommandLine(const QStringList& arguments)
{
    prepareUtf8Console();

    // One parser knows every option of every command, so that an option of
    // another command is named as such rather than as unknown.
    QCommandLineParser parser;
    // ParseAsLongOptions reads a single dash before a word as a long option, so -steps means
    // --steps.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({helpOption, versionOption});
    // Option names shared by several commands are registered once, and the parser keeps the value
    // name of the first command in the table that declares it.
    QStringList known;
    for (const TCliCommand& command : cliCommands()) {
        for (const TCliOption& option : command.options) {
            const QString name = QString::fromLatin1(option.name);
            if (known.contains(name))
                continue;
            known << name;
            if (*option.valueName == '\0')
                parser.addOption(QCommandLineOption(name));
            else
                parser.addOption(QCommandLineOption(name, QString(), QString::fromLatin1(option.valueName)));
        }
    }
    // Parse errors, such as an unknown option or a missing value, become usage errors with Qt's
    // own text.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    // --help and --version are handled before the command word, even when a command is present;
    // help wins when both are given.
    if (parser.isSet(helpOption)) {
        writeUtf8(stdout, commandLineHelp());
        return kExitOk;
    }
    if (parser.isSet(versionOption)) {
        writeUtf8(stdout, QStringLiteral("recodex %1\n").arg(QString::fromUtf8(build::kVersion)));
        return kExitOk;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("missing command"));
    const QString word = positional.takeFirst();
    for (const TCliCommand& command : cliCommands()) {
        if (word != QLatin1String(command.name))
            continue;
        // Any option set on the line that the chosen command does not declare is refused with a
        // message naming the command, rather than ignored.
        for (const QString& name : known) {
            const bool own = std::any_of(command.options.begin(), command.options.end(),
                                         [&name](const TCliOption& option) {
                                             return name == QLatin1String(option.name);
                                         });
            if (!own && parser.isSet(name))
                return usageError(QStringLiteral("--%1 does not apply to %2").arg(name, word));
        }
        // TCliArguments keeps a reference to parser, which lives until run returns. The command
        // word has already been taken off the positional arguments.
        return command.run(TCliArguments(parser, positional));
    }
    // A word that matches no command name is a usage error; names are compared exactly, including
    // case.
    return usageError(QStringLiteral("unknown command \"%1\"").arg(word));
}

} // namespace recodex
