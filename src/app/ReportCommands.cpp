#include "app/ReportCommands.h"

#include "app/Terminal.h"
#include "common/Error.h"
#include "common/ProgramDirectory.h"
#include "pipeline/Converter.h"
#include "pipeline/FileClone.h"
#include "verify/HtmlReport.h"
#include "verify/PreflightCheck.h"
#include "verify/TextReport.h"
#include "verify/Verification.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace recodex {

namespace {

const QString kReport = QStringLiteral("report");

void writeUtf8(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int usage(const QString& text)
{
    writeUtf8(stderr, QStringLiteral("recodex: %1\nTry 'recodex --help'.\n").arg(text));
    return 2;
}

// The start-up's profiles without its log: the report is the output. A
// start-up error (no fb/main.fdb, say) is left to the check, which reports it.
class SilentView : public IConverterView {
public:
    void appendLog(const QString&) override {}
    void setStepProgress(int) override {}
    void setRestoreProgress(int) override {}
    void setBusyCursor(CursorScope, bool) override {}
    void showMessage(const QString&) override {}
    void showError(const QString&) override {}
    void processPendingEvents() override {}
    bool removeNullTicked() const override { return true; }
};

// "reading TABLE" on the last line of a terminal while the command runs.
class Progress {
public:
    Progress() : shown_(isTerminal(stderr)) {}
    ~Progress() { Wipe(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(const QString& text)
    {
        if (!shown_)
            return;
        writeUtf8(stderr, QStringLiteral("\r%1\x1b[K").arg(text.left(70)));
        drawn_ = true;
    }
    void Wipe()
    {
        if (drawn_)
            writeUtf8(stderr, QStringLiteral("\r\x1b[K"));
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
};

bool writeReport(const QString& path, const QString& html)
{
    try {
        WriteHtmlFile(path, html);
        return true;
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(e.message()));
        return false;
    }
}

int runCheck(const QString& database, const QString& reportPath, bool allText)
{
    SilentView view;
    TConverter converter(view, programDirectory());
    converter.FormCreate();
    if (allText)
        converter.setAllText(true);
    converter.databasePicked(QFileInfo(database).absoluteFilePath());
    converter.db_final.Disconnect();
    TCheckRequest request = CheckRequestFor(converter);
    Progress progress;
    request.OnTable = [&progress](const QString& table) { progress.Show(QStringLiteral("reading ") + table); };
    const TCheckReport report = RunPreflightCheck(request);
    progress.Wipe();
    writeUtf8(stdout, CheckReportText(report));
    const bool written = reportPath.isEmpty() || writeReport(reportPath, CheckReportHtml(report));
    return report.Blocking() || !written ? 1 : 0;
}

int runVerify(const QString& original, const QString& converted, bool removedNulls, const QString& reportPath)
{
    SilentView view;
    TConverter converter(view, programDirectory());
    converter.FormCreate();
    converter.db_final.Disconnect();
    // Reading a database attaches to it, and every attach rewrites its header
    // pages: ORIGINAL (the untouched original step 1 kept, as a rule) is read
    // through a copy, so that it stays byte for byte as it is.
    const QString originalPath = QFileInfo(original).absoluteFilePath();
    std::optional<TScratchCopy> copy;
    try {
        if (QFileInfo(originalPath).isFile())
            copy.emplace(originalPath, QStringLiteral("verifying"));
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(e.message()));
        return 1;
    }
    TVerifyRequest request = VerifyRequestFor(converter, copy ? copy->path() : originalPath,
                                              QFileInfo(converted).absoluteFilePath());
    request.IgnoreRemovedNul = removedNulls;
    Progress progress;
    request.OnTable = [&progress](const TTableResult& table) { progress.Show(QStringLiteral("compared ") + table.Name); };
    TVerifyReport report = RunVerification(request);
    if (copy) {
        report.Original = originalPath;
        report.Failure.replace(copy->path(), originalPath);
    }
    progress.Wipe();
    writeUtf8(stdout, VerifyReportText(report));
    const bool written = reportPath.isEmpty() || writeReport(reportPath, VerifyReportHtml(report));
    return report.Passed() && written ? 0 : 1;
}

// The command word: the first argument that is neither an option nor the
// value of --report.
QString commandWord(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--report") || argument == QLatin1String("-report")) {
            ++i;
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')))
            return argument;
    }
    return QString();
}

} // namespace

std::optional<int> runReportCommand(const QStringList& arguments)
{
    const QString command = commandWord(arguments);
    if (command != QLatin1String("check") && command != QLatin1String("verify"))
        return std::nullopt;
    prepareUtf8Console();

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption reportOption(kReport, QString(), QStringLiteral("FILE"));
    const QCommandLineOption nullsOption(QStringLiteral("removed-nulls"));
    const QCommandLineOption allTextOption(QStringLiteral("all-text"));
    parser.addOptions({reportOption, nullsOption, allTextOption});
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    const QString reportPath = parser.value(reportOption);
    if (parser.isSet(reportOption) && reportPath.isEmpty())
        return usage(QStringLiteral("--report needs a FILE"));

    try {
        if (command == QLatin1String("check")) {
            if (parser.isSet(nullsOption))
                return usage(QStringLiteral("--removed-nulls does not apply to check"));
            if (positional.size() != 2 || positional.at(1).isEmpty())
                return usage(positional.size() < 2 ? QStringLiteral("check needs the DATABASE to check")
                                                    : QStringLiteral("check takes one DATABASE"));
            return runCheck(positional.at(1), reportPath, parser.isSet(allTextOption));
        }
        if (parser.isSet(allTextOption))
            return usage(QStringLiteral("--all-text does not apply to verify"));
        if (positional.size() != 3 || positional.at(1).isEmpty() || positional.at(2).isEmpty())
            return usage(QStringLiteral("verify needs the ORIGINAL and the CONVERTED database"));
        return runVerify(positional.at(1), positional.at(2), parser.isSet(nullsOption), reportPath);
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(e.message()));
        return 1;
    }
}

QString reportCommandsHelp()
{
    return QStringLiteral(
        "check [--report FILE.html] [--all-text] DATABASE reads DATABASE through the\n"
        "settings' client library, each column in its own character set as step 2\n"
        "reads it, and reports what the conversion to UTF8 will break: index keys,\n"
        "columns and rows that outgrow the engine's limits, text that will not come\n"
        "through, text that stays in its character set, ARRAY columns, objects over\n"
        "converted columns, tables without a primary key, dialect 1, free disk space,\n"
        "and the releases and ODS of the database and of the fb folder. --all-text\n"
        "checks the conversion of convert --all-text. Exit status 1 when something\n"
        "will fail.\n"
        "\n"
        "verify [--report FILE.html] [--removed-nulls] ORIGINAL CONVERTED compares\n"
        "the original database with the converted one (through the fb folder's\n"
        "client library), both read as their columns declare their text: every table row\n"
        "by row and value by value, the row counts, constraints, indexes, triggers,\n"
        "procedures, views and generators. Exit status 1 when anything differs.\n"
        "\n"
        "  --report FILE.html  also write the report as an HTML page\n"
        "  --removed-nulls     the conversion ran with \"remove null\": U+0000 taken out\n"
        "                      of the original's text is no difference\n");
}

} // namespace recodex
