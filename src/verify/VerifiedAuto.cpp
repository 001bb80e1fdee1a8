/*
 * Implements the guard's two hooks around a conversion run. BeforeFirstStep runs the pre-flight
 * check on the source database, logs its text report between separators, writes the HTML page if
 * asked, and throws when the check is blocking. AfterLastStep verifies the converted database,
 * which the source connection now names, against a scratch copy of the kept original. It records
 * the counts and the pass state in result_ and writes the HTML page if asked. It then either logs
 * the summary line or logs the full report and throws. WriteReport serves both hooks and adds each
 * page it writes to result_.reports.
 */
#include "verify/VerifiedAuto.h"

#include "common/Error.h"
#include "pipeline/Converter.h"
#include "pipeline/FileClone.h"
#include "verify/HtmlReport.h"
#include "verify/PreflightCheck.h"
#include "verify/TextReport.h"
#include "verify/Verification.h"

#include <QFileInfo>
#include <QStringList>

namespace recodex {
namespace {

// One log line per report line; the empty piece after the final "\n" is dropped, so "a\nb\n" logs
// "a" and "b".
void logReport(TConverter& converter, const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        converter.log(line);
}

} // namespace

void TVerifiedAuto::BeforeFirstStep(TConverter& converter)
{
    TCheckRequest request = CheckRequestFor(converter.setup(), converter.sourceConnection().Database(),
                                            converter.allText());
    request.OnTable = [&converter](const QString& table) {
        converter.showActivity(QStringLiteral("checking ") + table);
    };
    TCheckReport report = RunPreflightCheck(request);
    // Clears the activity text the OnTable callback left behind.
    converter.showActivity(QString());
    converter.logSeparator();
    logReport(converter, CheckReportText(report));
    converter.logSeparator();
    if (writeReports_)
        WriteReport(converter, converter.sourceConnection().Database() + QStringLiteral(".check.html"),
                    CheckReportHtml(report));
    // Thrown only after the report is logged and its page written, so the findings are there when
    // the run stops.
    if (report.Blocking())
        throw Error(QStringLiteral("The check before the conversion found what would make it fail (%1); the "
                                   "findings are in the log. Nothing was changed.")
                        .arg(report.SummaryLine()));
}

void TVerifiedAuto::AfterLastStep(TConverter& converter, const QString& original)
{
    if (original.isEmpty())
        throw Error(QStringLiteral("Step 1 kept no original, so the conversion could not be verified."));
    // Reading a database attaches to it, and every attach rewrites its header
    // pages: the original stays untouched, a copy of it is read instead.
    const TScratchCopy copy(QFileInfo(original).absoluteFilePath(), QStringLiteral("verifying"));
    // After the last step the source connection's database holds the converted data; both paths
    // are made absolute.
    TVerifyRequest request = VerifyRequestFor(converter.setup(), copy.path(),
                                              QFileInfo(converter.sourceConnection().Database()).absoluteFilePath());
    request.IgnoreRemovedNul = converter.removeNullTicked();
    request.OnTable = [&converter](const TTableResult& table) {
        converter.showActivity(QStringLiteral("compared ") + table.Name);
    };
    TVerifyReport report = RunVerification(request);
    // The report names the file the user knows.
    report.Original = original;
    // The copy's path in a failure message is replaced by the original's, matching
    // report.Original.
    report.Failure.replace(copy.path(), original);
    converter.showActivity(QString());
    // Recorded before any throw, so Result() also describes a failed verification.
    result_.tables = report.TablesCompared();
    result_.rows = report.RowsCompared();
    result_.verified = report.Passed();
    if (writeReports_)
        WriteReport(converter, converter.sourceConnection().Database() + QStringLiteral(".verify.html"),
                    VerifyReportHtml(report));
    if (report.Passed()) {
        converter.log(report.SummaryLine());
        return;
    }
    converter.logSeparator();
    logReport(converter, VerifyReportText(report));
    converter.logSeparator();
    // Names the failure when the verification could not run; otherwise it gives the summary
    // counts.
    throw Error(QStringLiteral("The converted database %1 does not read as the original %2 (%3); the differences "
                               "are in the log. The original is kept unchanged.")
                    .arg(converter.sourceConnection().Database(), original,
                         report.Failure.isEmpty() ? report.SummaryLine() : report.Failure));
}

void TVerifiedAuto::WriteReport(TConverter& converter, const QString& path, const QString& html)
{
    // A page that cannot be written fails no conversion: the log says so and
    // the summary lists only the pages that are there.
    try {
        // A failed write is only logged, and its path is then left out of result_.reports.
        WriteHtmlFile(path, html);
        result_.reports << path;
    } catch (const Error& e) {
        converter.log(e.message());
    }
}

} // namespace recodex
