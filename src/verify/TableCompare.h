// One table of the verification: its rows read from both databases and
// matched, every common stored column compared value by value.
//
// The rows are matched by merging two streams ordered by the key (RowOrder.h).
// A table with a primary key is merged row against row; one without is keyed
// on all its columns, and rows that tie in the order are gathered and matched
// as a multiset. When a stream turns out not to be in the client's order, a
// tie group grows past a bound, or the engine refuses the ordered read, the
// table starts over: the rows of both sides go into temporary files by a hash
// of their key and are matched one file at a time, which keeps memory bounded
// without any order. Memory stays flat in the table's size either way.
#pragma once

#include "verify/Catalog.h"
#include "verify/RowOrder.h"
#include "verify/Verification.h"

#include <QStringList>

#include <vector>

namespace recodex {

class TFbConnection;

struct TTablePlan {
    QString Table;
    std::vector<TColumn> Columns;          // compared columns, by the original's position
    std::vector<TColumn> ConvertedColumns; // the same columns as the converted database declares them
    QStringList KeyColumns;                // primary key; empty: all columns
    TSideReading OriginalReading;
    TSideReading ConvertedReading;
    bool IgnoreRemovedNul = false;
    int ListedLimit = 100;
    int GroupLimit = 10000;             // rows tying in the order, gathered at once
    qint64 PartitionBytes = 32ll << 20; // aimed size of one temporary file's rows in memory
};

struct TTableOutcome {
    TTableResult Result;
    std::vector<TDifference> Listed; // at most plan.ListedLimit
};

// Which columns take part: the stored ones both databases have, by the
// original's position; the key, when the original's primary key is among them.
TTablePlan PlanTable(const TRelation& original, const TRelation& converted);

TTableOutcome CompareTable(TFbConnection& original, TFbConnection& converted, const TTablePlan& plan);

} // namespace recodex
