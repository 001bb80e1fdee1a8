#include "verify/VerifiedAuto.h"

#include "common/Error.h"
#include "pipeline/Converter.h"
#include "pipeline/FileClone.h"
#include "verify/PreflightCheck.h"
#include "verify/TextReport.h"
#include "verify/Verification.h"

#include <QFileInfo>
#include <QStringList>

namespace recodex {
namespace {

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
    TCheckRequest request = CheckRequestFor(converter);
    request.OnTable = [&converter](const QString& table) { converter.showActivity(QStringLiteral("checking ") + table); };
    TCheckReport report = RunPreflightCheck(request);
    converter.showActivity(QString());
    converter.logSeparator();
    logReport(converter, CheckReportText(report));
    converter.logSeparator();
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
    TVerifyRequest request = VerifyRequestFor(converter, copy.path(),
                                              QFileInfo(converter.db_old.Database()).absoluteFilePath());
    request.IgnoreRemovedNul = converter.removeNullTicked();
    request.OnTable = [&converter](const TTableResult& table) {
        converter.showActivity(QStringLiteral("compared ") + table.Name);
    };
    TVerifyReport report = RunVerification(request);
    // The report names the file the user knows.
    report.Original = original;
    report.Failure.replace(copy.path(), original);
    converter.showActivity(QString());
    if (report.Passed()) {
        converter.log(report.SummaryLine());
        return;
    }
    converter.logSeparator();
    logReport(converter, VerifyReportText(report));
    converter.logSeparator();
    throw Error(QStringLiteral("The converted database %1 does not read as the original %2 (%3); the differences "
                               "are in the log. The original is kept unchanged.")
                    .arg(converter.db_old.Database(), original,
                         report.Failure.isEmpty() ? report.SummaryLine() : report.Failure));
}

} // namespace recodex
