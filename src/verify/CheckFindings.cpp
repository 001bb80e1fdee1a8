/*
 * Counts, orders and summarises the findings of a check report, and formats counts for reports
 * with comma thousands separators. Count scans every finding on each call, and Blocking and
 * SummaryLine build on it, so one SummaryLine makes four scans.
 */
#include "verify/CheckFindings.h"

#include <algorithm>

namespace recodex {

QString SeverityName(TSeverity severity)
{
    switch (severity) {
    case TSeverity::Error: return QStringLiteral("error");
    case TSeverity::Warning: return QStringLiteral("warning");
    case TSeverity::Note: return QStringLiteral("note");
    }
    // Reached only by a value outside the three enumerators, which yields an empty name.
    return QString();
}

int TCheckReport::Count(TSeverity severity) const
{
    return static_cast<int>(std::count_if(Findings.begin(), Findings.end(),
                                          [severity](const TCheckFinding& f) { return f.Severity == severity; }));
}

void TCheckReport::SortBySeverity()
{
    // Compares the enumerators' declared order, Error before Warning before Note; stable_sort
    // keeps findings of one severity in the order they were added.
    std::stable_sort(Findings.begin(), Findings.end(), [](const TCheckFinding& a, const TCheckFinding& b) {
        return static_cast<int>(a.Severity) < static_cast<int>(b.Severity);
    });
}

QString TCheckReport::SummaryLine() const
{
    const QString counts = QStringLiteral("%1, %2, %3")
                               .arg(CountText(Count(TSeverity::Error), QStringLiteral("error"),
                                              QStringLiteral("errors")),
                                    CountText(Count(TSeverity::Warning), QStringLiteral("warning"),
                                              QStringLiteral("warnings")),
                                    CountText(Count(TSeverity::Note), QStringLiteral("note"), QStringLiteral("notes")));
    return counts + (Blocking() ? QStringLiteral(": the conversion will fail")
                                : QStringLiteral(": nothing blocks the conversion"));
}

QString Number(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that starts a run of a multiple of three digits to the
        // end: 1234567 gets one before its 2 and one before its 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits.at(i);
    }
    return value < 0 ? QLatin1Char('-') + grouped : grouped;
}

QString CountText(qint64 count, const QString& singular, const QString& plural)
{
    // Only a count of exactly 1 takes the singular: 0 gives "0 rows".
    return Number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace recodex
