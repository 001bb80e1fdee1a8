/*
 * Renders a check report and a verification report as self-contained HTML pages and writes them to
 * disk. Each builder appends fragments to a body string, and Page wraps that body with the style
 * sheet, a content security policy that allows nothing but inline styles, and a footer with the
 * version and time. Values are escaped where they enter markup, through Esc, Code or FactRow, so
 * callers hand over plain text. WriteHtmlFile stores the result as UTF-8 and replaces the target
 * only once the whole page is written.
 */
#include "verify/HtmlReport.h"

#include "common/Error.h"
#include "pipeline/BuildConfig.h"
#include "verify/TextReport.h"

#include <QDateTime>
#include <QSaveFile>
#include <QStringList>

namespace recodex {

namespace {

// Apostrophes too, so that no escaped text can close an attribute.
QString Esc(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")); }

// Takes plain text and escapes it; passing already escaped text would escape it twice.
QString Code(const QString& text) { return QStringLiteral("<code>") + Esc(text) + QStringLiteral("</code>"); }

// The classes error, warning and note match SeverityName, so a section's colours follow its
// severity; bad and good colour the verdict, and differs tints rows with differences.
const char* const kStyle = R"(
:root { --error:#b3261e; --warning:#8a5a00; --note:#3b5b8c; --ok:#1e6b34; --line:#d9dde3; --soft:#f5f7fa; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color:#1d2329;
       margin: 0; background: #fff; }
main { max-width: 1100px; margin: 0 auto; padding: 28px 32px 48px; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 32px 0 10px; padding-bottom: 4px; border-bottom: 2px solid var(--line); }
h3 { font-size: 16px; margin: 0 0 4px; }
.path { color:#4a5561; margin: 0 0 14px; word-break: break-all; }
.verdict { display:inline-block; font-weight:600; padding: 8px 14px; border-radius: 6px; color:#fff; }
.verdict.bad { background: var(--error); } .verdict.good { background: var(--ok); }
table { border-collapse: collapse; width: 100%; margin: 6px 0 12px; }
th, td { text-align: left; vertical-align: top; padding: 6px 10px; border-bottom: 1px solid var(--line); }
th { background: var(--soft); font-weight: 600; font-size: 13px; text-transform: uppercase; letter-spacing: .03em; color:#4a5561; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
table.facts th { width: 150px; text-transform: none; letter-spacing: 0; font-size: 14px; }
tr.differs td { background: #fdf0ef; }
code { font: 13px/1.4 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; white-space: pre-wrap;
       overflow-wrap: break-word; background: var(--soft); padding: 1px 4px; border-radius: 3px; }
td.value code { overflow-wrap: anywhere; }
.finding { border-left: 5px solid var(--line); background: var(--soft); padding: 10px 14px; margin: 10px 0; border-radius: 0 6px 6px 0; }
.finding p { margin: 3px 0; }
.error .finding { border-left-color: var(--error); } .warning .finding { border-left-color: var(--warning); }
.note .finding { border-left-color: var(--note); }
.error h2 { color: var(--error); } .warning h2 { color: var(--warning); } .note h2 { color: var(--note); }
.lead { color:#4a5561; margin-top: -6px; }
.label { color:#4a5561; font-size: 13px; text-transform: uppercase; letter-spacing: .03em; margin-right: 6px; }
.kind { white-space: nowrap; font-weight: 600; }
footer { margin-top: 40px; color:#6b7580; font-size: 13px; }
)";

QString Page(const QString& title, const QString& body)
{
    // The body goes in unescaped, so it must already be markup, while the title and version are
    // escaped. One multi-argument arg call fills all five places at once, so a % sign in the title
    // is not taken for a placeholder. The policy default-src 'none' lets the page load no script,
    // image or outside resource, only its inline style.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "style-src 'unsafe-inline'\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n<main>\n%3"
                          "<footer>Written by Recodex %4 on %5.</footer>\n</main>\n</body>\n</html>\n")
        .arg(Esc(title), QString::fromLatin1(kStyle), body, Esc(QString::fromUtf8(build::kVersion)),
             Esc(QDateTime::currentDateTime().toString(Qt::ISODate)));
}

QString FactRow(const QString& name, const QString& value)
{
    // Escapes both name and value, so callers pass plain text, never markup.
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(Esc(name), Esc(value));
}

QString SeverityCaption(TSeverity severity)
{
    switch (severity) {
    case TSeverity::Error: return QStringLiteral("Errors");
    case TSeverity::Warning: return QStringLiteral("Warnings");
    case TSeverity::Note: return QStringLiteral("Notes");
    }
    return QString();
}

QString SeverityLead(TSeverity severity)
{
    switch (severity) {
    case TSeverity::Error: return QStringLiteral("The conversion will fail or lose data until these are dealt with.");
    case TSeverity::Warning: return QStringLiteral("The conversion runs, but look at these.");
    case TSeverity::Note: return QStringLiteral("Worth knowing.");
    }
    return QString();
}

// A negative count, such as -1, shows as an en dash, and 12345 shows as 12,345; the dash is an
// entity and so is not escaped.
QString RowsCell(qint64 rows) { return rows < 0 ? QStringLiteral("&ndash;") : Esc(Number(rows)); }

} // namespace

QString CheckReportHtml(const TCheckReport& report)
{
    const TCheckFacts& f = report.Facts;
    QString body;
    body += QStringLiteral("<h1>Recodex check</h1>\n<p class=\"path\">%1</p>\n").arg(Esc(f.Database));
    // Any error finding makes the verdict class bad, which the style sheet colours red.
    body += QStringLiteral("<p class=\"verdict %1\">%2</p>\n")
                .arg(report.Blocking() ? QStringLiteral("bad") : QStringLiteral("good"), Esc(report.SummaryLine()));
    body += QStringLiteral("<h2>Database and fb folder</h2>\n<table class=\"facts\">\n");
    // With OdsMajor 0 the facts table holds only the fb folder row.
    if (f.OdsMajor > 0) {
        body += FactRow(
            QStringLiteral("Database"),
            QStringLiteral("%1, dialect %2").arg(ReleaseText(f.Release, f.OdsMajor, f.OdsMinor)).arg(f.Dialect));
        body += FactRow(QStringLiteral("Size"),
                        QStringLiteral("%1 bytes, pages of %2 bytes").arg(Number(f.DatabaseBytes), Number(f.PageSize)));
        // The Read as row is left out when no reading is recorded.
        if (!f.Reading.isEmpty())
            body += FactRow(QStringLiteral("Read as"), f.Reading);
        body += FactRow(QStringLiteral("Converts"), ConvertedText(f.AllText));
        body += FactRow(QStringLiteral("Scanned"),
                        QStringLiteral("%1, %2").arg(CountText(f.Tables, QStringLiteral("table"),
                                                               QStringLiteral("tables")),
                                                     CountText(f.Rows, QStringLiteral("row"), QStringLiteral("rows"))));
    }
    // Without a known release only the folder path shows; otherwise the row reads "release
    // (path)".
    body += FactRow(QStringLiteral("fb folder"),
                    f.FbRelease.isEmpty()
                        ? f.FbFolder
                        : QStringLiteral("%1 (%2)").arg(ReleaseText(f.FbRelease, f.FbOdsMajor, f.FbOdsMinor),
                                                        f.FbFolder));
    body += QStringLiteral("</table>\n");

    // Findings are grouped by walking the severities in this fixed order and filtering, so the
    // page is grouped even if SortBySeverity never ran. Within a severity, findings keep their
    // order in Findings, and a severity with no findings gets no section.
    for (TSeverity severity : {TSeverity::Error, TSeverity::Warning, TSeverity::Note}) {
        const int count = report.Count(severity);
        if (count == 0)
            continue;
        // The section's class is the severity's name, which selects its colours in kStyle; name
        // and caption are fixed texts, so the chained arg calls meet no stray placeholders.
        body += QStringLiteral("<section class=\"%1\">\n<h2>%2 (%3)</h2>\n<p class=\"lead\">%4</p>\n")
                    .arg(SeverityName(severity), SeverityCaption(severity))
                    .arg(count)
                    .arg(Esc(SeverityLead(severity)));
        for (const TCheckFinding& finding : report.Findings) {
            if (finding.Severity != severity)
                continue;
            body += QStringLiteral("<div class=\"finding\">\n<h3>%1</h3>\n<p>%2</p>\n<p><span class=\"label\">"
                                   "Found</span>%3</p>\n")
                        .arg(Esc(finding.Title), Code(finding.Object), Esc(finding.Figure));
            // The For example line appears only when there are examples, each in its own code box
            // and separated by spaces.
            if (!finding.Examples.isEmpty()) {
                QStringList examples;
                for (const QString& example : finding.Examples)
                    examples << Code(example);
                body += QStringLiteral("<p><span class=\"label\">For example</span>%1</p>\n")
                            .arg(examples.join(QStringLiteral(" ")));
            }
            // Advice comes last in every finding, after the optional examples.
            body += QStringLiteral("<p><span class=\"label\">What to do</span>%1</p>\n</div>\n")
                        .arg(Esc(finding.Advice));
        }
        body += QStringLiteral("</section>\n");
    }
    // The title carries the raw path; Page escapes it.
    return Page(QStringLiteral("Recodex check: ") + f.Database, body);
}

QString VerifyReportHtml(const TVerifyReport& report)
{
    QString body;
    body += QStringLiteral("<h1>Recodex verification</h1>\n<p class=\"path\">%1 &rarr; %2</p>\n")
                .arg(Esc(report.Original), Esc(report.Converted));
    // A recorded failure replaces the summary line as the verdict text.
    const QString verdict = report.Failure.isEmpty() ? report.SummaryLine()
                                                     : QStringLiteral("verification failed: ") + report.Failure;
    // The verdict's colour class comes from Passed() alone.
    body += QStringLiteral("<p class=\"verdict %1\">%2</p>\n")
                .arg(report.Passed() ? QStringLiteral("good") : QStringLiteral("bad"), Esc(verdict));
    body += QStringLiteral("<h2>Databases</h2>\n<table class=\"facts\">\n");
    // The whole row text, path and release included, is escaped once by FactRow.
    body += FactRow(QStringLiteral("Original"),
                    QStringLiteral("%1 — %2, read as %3")
                        .arg(report.Original, ReleaseText(report.OriginalRelease, report.OriginalOds, -1),
                             report.OriginalReading));
    body += FactRow(QStringLiteral("Converted"),
                    QStringLiteral("%1 — %2, read as %3")
                        .arg(report.Converted, ReleaseText(report.ConvertedRelease, report.ConvertedOds, -1),
                             report.ConvertedReading));
    body += QStringLiteral("</table>\n");
    // After a failure the page ends with the databases table: no tables, objects or differences
    // are listed.
    if (!report.Failure.isEmpty())
        return Page(QStringLiteral("Recodex verification: ") + report.Converted, body);

    body += QStringLiteral("<h2>Tables</h2>\n<table>\n<tr><th>Table</th><th class=\"num\">Original rows</th>"
                           "<th class=\"num\">Converted rows</th><th class=\"num\">Differences</th>"
                           "<th>Matched on</th></tr>\n");
    for (const TTableResult& table : report.Tables) {
        QString matched = Esc(table.MatchedOn);
        // A table's note goes on a second, smaller line under what its rows were matched on.
        if (!table.Note.isEmpty())
            matched += QStringLiteral("<br><small>%1</small>").arg(Esc(table.Note));
        // Rows with at least one difference get the differs class and a tinted background.
        body += QStringLiteral("<tr%1><td>%2</td><td class=\"num\">%3</td><td class=\"num\">%4</td>"
                               "<td class=\"num\">%5</td><td>%6</td></tr>\n")
                    .arg(table.Differences > 0 ? QStringLiteral(" class=\"differs\"") : QString(), Code(table.Name),
                         RowsCell(table.OriginalRows), RowsCell(table.ConvertedRows), Esc(Number(table.Differences)),
                         matched);
    }
    body += QStringLiteral("</table>\n<h2>Objects</h2>\n<table>\n<tr><th>Kind</th><th class=\"num\">Original</th>"
                           "<th class=\"num\">Converted</th><th class=\"num\">Differences</th></tr>\n");
    for (const TObjectCount& count : report.Objects)
        body += QStringLiteral("<tr%1><td>%2</td><td class=\"num\">%3</td><td class=\"num\">%4</td>"
                               "<td class=\"num\">%5</td></tr>\n")
                    .arg(count.Differences > 0 ? QStringLiteral(" class=\"differs\"") : QString(), Esc(count.Kind),
                         Esc(Number(count.Original)), Esc(Number(count.Converted)), Esc(Number(count.Differences)));
    body += QStringLiteral("</table>\n");

    if (report.DifferenceCount > 0) {
        // The list may hold fewer differences than were counted: with 5,000 counted and 1,000
        // listed, the heading says 5,000 and a line says the first 1,000 are listed.
        const bool cut = static_cast<qint64>(report.Differences.size()) < report.DifferenceCount;
        body += QStringLiteral("<h2>Differences (%1)</h2>\n").arg(Esc(Number(report.DifferenceCount)));
        if (cut)
            body += QStringLiteral("<p class=\"lead\">The first %1 are listed.</p>\n")
                        .arg(Esc(Number(static_cast<qint64>(report.Differences.size()))));
        body += QStringLiteral("<table>\n<tr><th>What</th><th>Table or object</th><th>Key</th><th>Column</th>"
                               "<th>Original</th><th>Converted</th></tr>\n");
        for (const TDifference& d : report.Differences) {
            // Empty fields stay empty cells instead of empty code boxes.
            const auto cell = [](const QString& text) { return text.isEmpty() ? QString() : Code(text); };
            body += QStringLiteral("<tr><td class=\"kind\">%1</td><td>%2</td><td>%3</td><td>%4</td>"
                                   "<td class=\"value\">%5</td><td class=\"value\">%6</td></tr>\n")
                        .arg(Esc(DifferenceKindText(d.Kind)), cell(d.Table), cell(d.Key), cell(d.Column),
                             cell(d.Original), cell(d.Converted));
        }
        body += QStringLiteral("</table>\n");
    }
    return Page(QStringLiteral("Recodex verification: ") + report.Converted, body);
}

void WriteHtmlFile(const QString& path, const QString& html)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, write or commit leaves any earlier file as it was. The || chain stops at the first
    // failure, which is thrown with the path and Qt's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace recodex
