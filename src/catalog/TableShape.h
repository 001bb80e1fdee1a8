// What the catalog says about one table that decides how its rows are
// written: its stored columns in position order, the COMPUTED BY and ARRAY
// columns that no VALUES list can carry, and its primary key. Read through
// queries that Firebird 2.5 answers too, since the source database may be
// that old.
#pragma once

#include <QString>
#include <QStringList>

namespace recodex {

class TFbConnection;

struct TTableShape {
    QString Name;           // raw, as the catalog stores it
    QStringList Stored;     // columns a VALUES list carries
    QStringList Computed;   // COMPUTED BY: never written
    QStringList Arrays;     // ARRAY: kept by updating rows in place
    QStringList PrimaryKey; // in key order

    bool Known() const { return !Stored.isEmpty() || !Computed.isEmpty() || !Arrays.isEmpty(); }
    // Rows must name their columns: some columns are left out.
    bool NeedsColumnList() const { return !Computed.isEmpty() || !Arrays.isEmpty(); }
    bool KeepsArrays() const { return !Arrays.isEmpty(); }
};

// Empty lists when the catalog does not know the table.
TTableShape readTableShape(TFbConnection& connection, const QString& rawName);

// The first user table (by name) with an ARRAY column, or empty. The data
// script cannot write array values: such a table's rows are updated in place
// by key, so they must be in the database before the script runs.
QString firstTableKeepingArrays(TFbConnection& connection);

} // namespace recodex
