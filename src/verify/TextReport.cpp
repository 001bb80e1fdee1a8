/*
 * Turns check and verification reports into plain text, one line per entry, joined with newlines
 * and ending in one. CheckReportText prints the database facts and then the findings grouped by
 * severity, from errors to notes, numbered within each group. VerifyReportText prints both
 * databases and stops early after a failure. Otherwise it lays out tables and object counts in
 * fixed-width columns, followed by the listed differences. Small helpers pad cells, render release
 * names and turn each difference kind into a sentence.
 */
#include "verify/TextReport.h"

#include <QStringList>

namespace recodex {

namespace {

// Neither helper cuts a text that is longer than the width, so a long text pushes the columns
// after it to the right.
QString Pad(const QString& text, int width) { return text.leftJustified(width); }
QString Right(const QString& text, int width) { return text.rightJustified(width); }

// A negative count prints as a dash rather than a number.
QString RowsText(qint64 rows) { return rows < 0 ? QStringLiteral("-") : Number(rows); }

QString SeverityHeading(TSeverity severity, int count)
{
    switch (severity) {
    case TSeverity::Error: return QStringLiteral("Errors (%1): the conversion will fail or lose data").arg(count);
    case TSeverity::Warning: return QStringLiteral("Warnings (%1): the conversion runs, but look at these").arg(count);
    case TSeverity::Note: return QStringLiteral("Notes (%1)").arg(count);
    }
    // Reached only for a value outside the three enumerators, and gives an empty heading.
    return QString();
}

} // namespace

QString ReleaseText(const QString& release, int odsMajor, int odsMinor)
{
    QString text = release.isEmpty() ? QStringLiteral("unknown release") : release;
    // No ODS part is added when odsMajor is 0 or less, and a negative minor prints only the major:
    // (12, -1) gives ", ODS 12" and (11, 2) gives ", ODS 11.2". VerifyReportText always passes -1.
    if (odsMajor > 0)
        text += odsMinor < 0 ? QStringLiteral(", ODS %1").arg(odsMajor)
                             : QStringLiteral(", ODS %1.%2").arg(odsMajor).arg(odsMinor);
    return text;
}

QString ConvertedText(bool allText)
{
    return allText ? QStringLiteral("VARCHAR and CHAR columns and text BLOBs to UTF8 (AllText)")
                   : QStringLiteral("VARCHAR columns to UTF8");
}

QString DifferenceText(const TDifference& d)
{
    // When a key is present, it follows the table name after two spaces.
    const QString where = d.Key.isEmpty() ? d.Table : d.Table + QStringLiteral("  ") + d.Key;
    switch (d.Kind) {
    case TDifferenceKind::ValueChanged:
        return QStringLiteral("%1  %2: original %3, converted %4").arg(where, d.Column, d.Original, d.Converted);
    case TDifferenceKind::RowMissing:
        return QStringLiteral("%1: row missing from the converted database (%2)").arg(where, d.Original);
    case TDifferenceKind::RowExtra:
        return QStringLiteral("%1: row only in the converted database (%2)").arg(where, d.Converted);
    case TDifferenceKind::TableMissing:
        return QStringLiteral("%1: table missing from the converted database (%2)").arg(where, d.Original);
    case TDifferenceKind::TableExtra:
        return QStringLiteral("%1: table only in the converted database (%2)").arg(where, d.Converted);
    case TDifferenceKind::TableUnreadable: return QStringLiteral("%1: could not be read: %2").arg(where, d.Original);
    case TDifferenceKind::ObjectMissing: return QStringLiteral("%1: missing from the converted database").arg(where);
    case TDifferenceKind::ObjectExtra: return QStringLiteral("%1: only in the converted database").arg(where);
    case TDifferenceKind::ObjectChanged:
        return QStringLiteral("%1, %2: original %3, converted %4").arg(where, d.Column, d.Original, d.Converted);
    }
    // Reached only for a kind outside the switch, and shows just the table and key.
    return where;
}

QString CheckReportText(const TCheckReport& report)
{
    const TCheckFacts& f = report.Facts;
    QStringList lines;
    lines << QStringLiteral("Recodex check of %1").arg(f.Database) << QString();
    // The database, reading, conversion and Scanned lines appear only when OdsMajor is positive;
    // the fb folder line depends only on FbRelease.
    if (f.OdsMajor > 0) {
        lines << QStringLiteral("Database:  %1, dialect %2, pages of %3 bytes, %4 bytes")
                     .arg(ReleaseText(f.Release, f.OdsMajor, f.OdsMinor))
                     .arg(f.Dialect)
                     .arg(Number(f.PageSize), Number(f.DatabaseBytes));
        if (!f.Reading.isEmpty())
            lines << QStringLiteral("Read as:   %1").arg(f.Reading);
        lines << QStringLiteral("Converts:  %1").arg(ConvertedText(f.AllText));
    }
    if (!f.FbRelease.isEmpty())
        lines << QStringLiteral("fb folder: %1 (%2)")
                     .arg(ReleaseText(f.FbRelease, f.FbOdsMajor, f.FbOdsMinor), f.FbFolder);
    if (f.OdsMajor > 0)
        lines << QStringLiteral("Scanned:   %1, %2")
                     .arg(CountText(f.Tables, QStringLiteral("table"), QStringLiteral("tables")),
                          CountText(f.Rows, QStringLiteral("row"), QStringLiteral("rows")));

    // Groups come in a fixed order and skip any severity with no findings. Each group scans the
    // whole findings list, and numbering starts again at 1.
    for (TSeverity severity : {TSeverity::Error, TSeverity::Warning, TSeverity::Note}) {
        const int count = report.Count(severity);
        if (count == 0)
            continue;
        lines << QString() << SeverityHeading(severity, count);
        int number = 0;
        for (const TCheckFinding& finding : report.Findings) {
            if (finding.Severity != severity)
                continue;
            // Each finding takes three lines, or four when it has examples: title and object,
            // figure, examples, advice.
            lines << QStringLiteral("  %1. %2: %3").arg(++number).arg(finding.Title, finding.Object);
            lines << QStringLiteral("     ") + finding.Figure;
            if (!finding.Examples.isEmpty())
                lines << QStringLiteral("     for example: ") + finding.Examples.join(QStringLiteral("; "));
            lines << QStringLiteral("     What to do: ") + finding.Advice;
        }
    }
    lines << QString() << report.SummaryLine();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString VerifyReportText(const TVerifyReport& report)
{
    QStringList lines;
    lines << QStringLiteral("Recodex verification") << QString();
    lines << QStringLiteral("Original:  %1").arg(report.Original);
    if (!report.OriginalRelease.isEmpty())
        lines << QStringLiteral("           %1, read as %2")
                     .arg(ReleaseText(report.OriginalRelease, report.OriginalOds, -1), report.OriginalReading);
    lines << QStringLiteral("Converted: %1").arg(report.Converted);
    if (!report.ConvertedRelease.isEmpty())
        lines << QStringLiteral("           %1, read as %2")
                     .arg(ReleaseText(report.ConvertedRelease, report.ConvertedOds, -1), report.ConvertedReading);
    // A failure ends the report right after the two database entries, with no tables and no
    // summary line.
    if (!report.Failure.isEmpty()) {
        lines << QString() << QStringLiteral("Verification failed: ") + report.Failure;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    // The name column is at least 24 wide and 2 wider than the longest table name, so a
    // 30-character name makes it 32.
    int nameWidth = 24;
    for (const TTableResult& table : report.Tables)
        nameWidth = std::max(nameWidth, static_cast<int>(table.Name.size()) + 2);
    // The widths 15, 16 and 13 match the row formats below, so numbers line up under their
    // headings.
    lines << QString()
          << QStringLiteral("  %1%2%3%4  %5")
                 .arg(Pad(QStringLiteral("table"), nameWidth), Right(QStringLiteral("original rows"), 15),
                      Right(QStringLiteral("converted rows"), 16), Right(QStringLiteral("differences"), 13),
                      QStringLiteral("matched on"));
    for (const TTableResult& table : report.Tables) {
        QString line = QStringLiteral("  %1%2%3%4  %5")
                           .arg(Pad(table.Name, nameWidth), Right(RowsText(table.OriginalRows), 15),
                                Right(RowsText(table.ConvertedRows), 16), Right(Number(table.Differences), 13),
                                table.MatchedOn);
        if (!table.Note.isEmpty())
            line += QStringLiteral(" (%1)").arg(table.Note);
        // Trimming drops the trailing spaces left by an empty MatchedOn and the two leading
        // spaces, which prepend puts back.
        lines << line.trimmed().prepend(QStringLiteral("  "));
    }
    lines << QString()
          << QStringLiteral("  %1%2%3%4")
                 .arg(Pad(QStringLiteral("objects"), nameWidth), Right(QStringLiteral("original"), 15),
                      Right(QStringLiteral("converted"), 16), Right(QStringLiteral("differences"), 13));
    for (const TObjectCount& count : report.Objects)
        lines << QStringLiteral("  %1%2%3%4")
                     .arg(Pad(count.Kind, nameWidth), Right(Number(count.Original), 15),
                          Right(Number(count.Converted), 16), Right(Number(count.Differences), 13));

    if (report.DifferenceCount > 0) {
        lines << QString();
        // When fewer differences are listed than were counted, the heading says so, e.g. 100
        // listed of 250 gives "the first 100 of 250".
        if (static_cast<qint64>(report.Differences.size()) < report.DifferenceCount)
            lines << QStringLiteral("Differences (the first %1 of %2):")
                         .arg(Number(static_cast<qint64>(report.Differences.size())), Number(report.DifferenceCount));
        else
            lines << QStringLiteral("Differences:");
        for (const TDifference& difference : report.Differences)
            lines << QStringLiteral("  ") + DifferenceText(difference);
    }
    lines << QString() << report.SummaryLine();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace recodex
