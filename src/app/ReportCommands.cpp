/*
 * Runs the check and verify commands on top of the set-up file, the preflight check and the
 * verification. Each entry point first checks --report and its operands, and any usage error
 * returns early. The work then runs inside guarded, which turns a thrown Error into a message on
 * standard error and exit code 1. Each run reads settings.ini, builds a request, updates a
 * progress line from per-table callbacks and wipes it. It then prints the text report to standard
 * output and, when asked, writes the HTML page. The exit code combines the report's verdict with
 * whether the page could be written.
 */
#include "app/ReportCommands.h"

#include "app/CliCommands.h"
#include "app/CommandLine.h"
#include "app/Terminal.h"
#include "common/Error.h"
#include "common/ProgramDirectory.h"
#include "pipeline/ProgramSetup.h"
#include "pipeline/FileClone.h"
#include "verify/HtmlReport.h"
#include "verify/PreflightCheck.h"
#include "verify/TextReport.h"
#include "verify/Verification.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <optional>

namespace recodex {

namespace {

// The program's set-up; settings.ini that cannot be read ends the command
// with its reason, since every credential and tool comes from it.
std::optional<TProgramSetup> readSetup()
{
    try {
        return TProgramSetup::Read(programDirectory());
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(e.message()));
        return std::nullopt;
    }
}

// The file the converter would convert: a symbolic link stands for the file
// it names (TConverter::databasePicked).
QString pickedDatabase(const QString& database)
{
    // A link is replaced only when its target resolves; a dangling link has an empty canonical
    // path and is kept as given. The result is always absolute, with native separators.
    QFileInfo file(database);
    if (file.isSymLink() && !file.canonicalFilePath().isEmpty())
        file = QFileInfo(file.canonicalFilePath());
    return QDir::toNativeSeparators(file.absoluteFilePath());
}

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
    const std::optional<TProgramSetup> setup = readSetup();
    if (!setup)
        return 1;
    // Turned on by either --all-text or the set-up's AllText; neither one can switch the other
    // off.
    TCheckRequest request = CheckRequestFor(*setup, pickedDatabase(database), allText || setup->AllText);
    TProgressLine progress;
    request.OnTable = [&progress](const QString& table) {
        // The prefix plus the table name are cut to 70 characters in total.
        progress.show((QStringLiteral("reading ") + table).left(70));
    };
    const TCheckReport report = RunPreflightCheck(request);
    progress.wipe();
    writeUtf8(stdout, CheckReportText(report));
    // Short-circuit: without --report no file is written and written stays true. A blocking
    // finding and a failed write both give exit code 1.
    const bool written = reportPath.isEmpty() || writeReport(reportPath, CheckReportHtml(report));
    return report.Blocking() || !written ? 1 : 0;
}

int runVerify(const QString& original, const QString& converted, bool removedNulls, const QString& reportPath)
{
    const std::optional<TProgramSetup> setup = readSetup();
    if (!setup)
        return 1;
    // Reading a database attaches to it, and every attach rewrites its header
    // pages: ORIGINAL (the untouched original step 1 kept, as a rule) is read
    // through a copy, so that it stays byte for byte as it is.
    const QString originalPath = QFileInfo(original).absoluteFilePath();
    std::optional<TScratchCopy> copy;
    // Only an existing regular file is copied; in any other case the original path itself goes
    // into the request.
    try {
        if (QFileInfo(originalPath).isFile())
            copy.emplace(originalPath, QStringLiteral("verifying"));
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(e.message()));
        return 1;
    }
    TVerifyRequest request = VerifyRequestFor(*setup, copy ? copy->path() : originalPath,
                                              QFileInfo(converted).absoluteFilePath());
    request.IgnoreRemovedNul = removedNulls;
    TProgressLine progress;
    request.OnTable = [&progress](const TTableResult& table) {
        progress.show((QStringLiteral("compared ") + table.Name).left(70));
    };
    TVerifyReport report = RunVerification(request);
    // Replaces the scratch copy's path with the user's path, in Original and in any failure text,
    // so the printed report names the file that was given.
    if (copy) {
        report.Original = originalPath;
        report.Failure.replace(copy->path(), originalPath);
    }
    progress.wipe();
    writeUtf8(stdout, VerifyReportText(report));
    const bool written = reportPath.isEmpty() || writeReport(reportPath, VerifyReportHtml(report));
    return report.Passed() && written ? 0 : 1;
}

// The path of --report, or nothing (and a usage error printed) when the
// option is given without one.
std::optional<QString> reportPath(const TCliArguments& arguments)
{
    // An absent option also gives an empty value, which the caller takes as no report; only a
    // --report given without a value counts as an error.
    if (arguments.isSet("report") && arguments.value("report").isEmpty()) {
        usageError(QStringLiteral("--report needs a FILE"));
        return std::nullopt;
    }
    return arguments.value("report");
}

// Turns an Error thrown by the run into a message on standard error and exit code 1, so the
// command never ends with an uncaught exception.
int guarded(const std::function<int()>& run)
{
    try {
        return run();
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(e.message()));
        return 1;
    }
}

} // namespace

int runCheckCommand(const TCliArguments& arguments)
{
    const std::optional<QString> report = reportPath(arguments);
    if (!report)
        return kExitUsage;
    const QStringList& operands = arguments.operands();
    // Exactly one non-empty operand is required; a missing operand and extra operands get
    // different messages.
    if (operands.size() != 1 || operands.at(0).isEmpty())
        return usageError(operands.isEmpty() ? QStringLiteral("check needs the DATABASE to check")
                                             : QStringLiteral("check takes one DATABASE"));
    return guarded([&] { return runCheck(operands.at(0), *report, arguments.isSet("all-text")); });
}

int runVerifyCommand(const TCliArguments& arguments)
{
    const std::optional<QString> report = reportPath(arguments);
    if (!report)
        return kExitUsage;
    const QStringList& operands = arguments.operands();
    // Both operands have to be present and non-empty; any other count gives the same usage
    // message.
    if (operands.size() != 2 || operands.at(0).isEmpty() || operands.at(1).isEmpty())
        return usageError(QStringLiteral("verify needs the ORIGINAL and the CONVERTED database"));
    return guarded(
        [&] { return runVerify(operands.at(0), operands.at(1), arguments.isSet("removed-nulls"), *report); });
}

} // namespace recodex
