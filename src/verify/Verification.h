// `recodex verify ORIGINAL CONVERTED`: proof that the conversion lost
// nothing. Both databases are read as their columns declare their text,
// whatever the settings' Charset says (text of character set NONE, which
// declares nothing, as the settings key NoneCharset or the original's default
// character set say, on both sides alike), so a text changed on the way, a
// double encoding included, can never read as the original; every table is
// compared row by row, matched on its primary
// key (on all columns when it has none), value by value, and so are the
// columns, constraints, indexes, triggers (with their active state),
// procedures, views and generators with their values. Each difference is
// reported exactly: table, key, column, original and converted value.
//
// Each table is read once from each database, both ordered by the key, and
// merged as they stream in, so memory does not grow with the database. Where
// the two engines' orders cannot be made to agree (text keys whose order
// differs between the character sets), the rows of that table are spread
// over temporary files by a hash of their key and matched one file at a time.
//
// Read-only on both databases. Runs on the caller's thread.
#pragma once

#include "pipeline/DatabaseProfile.h"
#include "pipeline/ProgramSetup.h"

#include <QString>

#include <functional>
#include <vector>

namespace recodex {

enum class TDifferenceKind {
    ValueChanged, // a value of a row present in both
    RowMissing,   // a row of the original that the converted database lacks
    RowExtra,     // a row only the converted database has
    TableMissing,
    TableExtra,
    TableUnreadable, // a table could not be read from one of them
    ObjectMissing,   // a column, constraint, index, trigger, procedure, view or generator
    ObjectExtra,
    ObjectChanged,
};

QString DifferenceKindText(TDifferenceKind kind);

struct TDifference {
    TDifferenceKind Kind = TDifferenceKind::ValueChanged;
    QString Table;    // the table, or the object ("trigger T_BI")
    QString Key;      // the row's key ("ID=5"), for row and value differences
    QString Column;   // the column, or the object's attribute ("active", "value")
    QString Original; // as the reports show values: NULL, 'text', x'bytes', 42
    QString Converted;
};

struct TTableResult {
    QString Name;
    qint64 OriginalRows = -1; // -1: not read (absent or unreadable)
    qint64 ConvertedRows = -1;
    qint64 Differences = 0;
    QString MatchedOn;    // "primary key (ID)" / "all columns"
    bool Streamed = true; // false: matched through temporary files
    QString Note;         // columns left out, read errors
};

struct TObjectCount {
    QString Kind; // "constraints", "indexes", ...
    int Original = 0;
    int Converted = 0;
    qint64 Differences = 0;
};

struct TVerifyReport {
    QString Original;
    QString Converted;
    QString OriginalReading; // "each column in its own character set, NONE as WIN1252 (...)"
    QString ConvertedReading;
    QString OriginalRelease, ConvertedRelease;
    int OriginalOds = 0, ConvertedOds = 0;
    std::vector<TTableResult> Tables;
    std::vector<TObjectCount> Objects;
    std::vector<TDifference> Differences; // the listed ones, at most the request's limits
    qint64 DifferenceCount = 0;           // all of them
    QString Failure;                      // set when the verification itself could not run

    qint64 TablesCompared() const;
    qint64 RowsCompared() const; // rows of the original read
    bool Passed() const { return Failure.isEmpty() && DifferenceCount == 0; }
    // "verified: 3 tables, 12,345 rows, 0 differences"
    QString SummaryLine() const;
};

struct TVerifyRequest {
    // The databases, credentials and client libraries; of the text settings
    // only the original's NoneCharset counts (see above).
    TDatabaseProfile Original;
    TDatabaseProfile Converted;
    // "remove null" took U+0000 out of the data: an original value equals the
    // converted one when they match without those characters.
    bool IgnoreRemovedNul = false;
    int ListedPerTable = 100;
    int ListedTotal = 10000;
    std::function<void(const TTableResult&)> OnTable; // after each table
};

// The request the program's set-up makes: the original through the source's
// client library and NoneCharset, the converted database through the fb
// folder's client library.
TVerifyRequest VerifyRequestFor(const TProgramSetup& setup, const QString& original, const QString& converted);

// Runs the whole verification. A database that cannot be opened ends it with
// Failure set; it raises only for faults of its own.
TVerifyReport RunVerification(const TVerifyRequest& request);

} // namespace recodex
