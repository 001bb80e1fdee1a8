// The result of the pre-flight check: facts about the database and the fb
// folder, and findings, each with its severity, the object, the figure that
// decided it and what to do. An error finding blocks the conversion: it would
// fail or lose data. This module holds and orders findings; it neither finds
// nor prints them.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace recodex {

enum class TSeverity {
    Error,   // the conversion will fail or lose data
    Warning, // the conversion runs, but something needs attention
    Note,    // worth knowing
};

QString SeverityName(TSeverity severity); // "error", "warning", "note"

struct TCheckFinding {
    TSeverity Severity = TSeverity::Note;
    QString Title;        // what was found, for every finding of its kind the same
    QString Object;       // the index, column, table ... it concerns
    QString Figure;       // the measure that decided it
    QString Advice;       // what to do
    qint64 Count = 0;     // rows concerned, for findings about stored text
    QStringList Examples; // keys of a few such rows
};

struct TCheckFacts {
    QString Database;
    qint64 DatabaseBytes = -1;
    QString Release; // the engine that opens the database (settings' client library)
    int OdsMajor = 0, OdsMinor = 0;
    int Dialect = 0;
    int PageSize = 0;
    QString Reading;      // how step 2 reads the text ("each column in its own character set, NONE as ...")
    bool AllText = false; // CHAR columns and text BLOBs converted too
    QString FbFolder;
    QString FbRelease; // the engine of the fb folder
    int FbOdsMajor = 0, FbOdsMinor = 0;
    qint64 Tables = 0;
    qint64 Rows = 0; // rows read by the scan of stored text
};

struct TCheckReport {
    TCheckFacts Facts;
    std::vector<TCheckFinding> Findings;

    void Add(TCheckFinding finding) { Findings.push_back(std::move(finding)); }
    int Count(TSeverity severity) const;
    bool Blocking() const { return Count(TSeverity::Error) > 0; }
    // Errors first, then warnings, then notes; within a severity the order of finding.
    void SortBySeverity();
    // "2 errors, 1 warning, 3 notes: the conversion will fail" or "...: nothing blocks the conversion".
    QString SummaryLine() const;
};

// "1 row" / "12,345 rows": counts in reports, with thousands separators.
QString CountText(qint64 count, const QString& singular, const QString& plural);
QString Number(qint64 value);

} // namespace recodex
