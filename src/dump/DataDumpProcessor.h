// The dump processor: turns the rows of a database's tables into the data
// script, line by line, onto its dump's line sink. The script is an optional
// comment header, then for every table an empty line, a DELETE line and one
// INSERT per row; nothing but rows (no definitions, no COMMIT). With the
// header comes the end marker (DumpEndMarker.h): comments after the last
// line that count each table's rows, so that a restore can tell a whole
// script from a cut or edited one.
//
// What a VALUES list cannot carry changes a table's lines (the catalog says,
// TableShape.h): COMPUTED BY columns are left out through a column list, and
// a table with ARRAY columns gets no DELETE line and one
//   UPDATE OR INSERT INTO T(stored columns) VALUES (...) MATCHING (key);
// per row, so rows already in the target keep their arrays. Such a table
// without a primary key stops the backup before anything is written. A row
// whose statement would exceed what the engine accepts, a value that has no
// literal, and a character the sink cannot hold stop it too, naming table,
// column and row, before that row's line is written.
//
// The processor reads the table list, options, sink and progress event of its
// owner; it holds no state between backups. It does not restore.
#pragma once

#include "catalog/TableShape.h"
#include "db/FbQuery.h"
#include "dump/DumpEndMarker.h"
#include "dump/ValueLiteral.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace recodex {

class TDataDump;
class TDumpLineSink;

class TDataDumpProcessor {
public:
    explicit TDataDumpProcessor(TDataDump& owner);
    TDataDumpProcessor(const TDataDumpProcessor&) = delete;
    TDataDumpProcessor& operator=(const TDataDumpProcessor&) = delete;
    virtual ~TDataDumpProcessor();

    TDataDump& Owner() const { return FOwner; }

    // One line onto the owner's sink.
    virtual void WriteLine(QStringView line);
    // A whole backup: header, then the tables (or the one table of query).
    virtual void RunBackup(const QString& query);
    // A query needs a table-name list of at most one name.
    virtual void ValidateQuery(const QString& query);
    // A query on the owner's connection (the dump reads through it).
    virtual std::unique_ptr<TFbQuery> MakeDataSet();
    virtual std::unique_ptr<TFbQuery> MakeTableDataSet();
    virtual void BeforeTables() {}
    virtual void AfterTables() {}
    virtual void WriteTables(const QString& query);
    // tableName is raw (as the catalog stores it); empty with a query.
    virtual void WriteTable(const QString& tableName, const QString& query, int tableNum, int tableCount);
    // The complete literal of the field's current value.
    QString ValueLiteral(const TFbField& field);
    // A raw name as the script writes it (quoted per QuoteNames or need).
    virtual QString QuoteIdentifier(const QString& name);
    // Provider-specific options; the base accepts none.
    virtual bool SetProp(int prop, const QVariant& value);
    virtual bool GetProp(int prop, QVariant& value);

    void WriteLines(const QStringList& lines);
    // Splits at CR LF, CR or LF; a final line break adds no empty line.
    void WriteText(QStringView text);
    void WriteHeader();
    void ReportBackupProgress(const QString& objectName, int objectNum, int objectCount, int percent);

protected:
    // Appends the field's literal; the generic rule of every kind.
    virtual void AppendValueLiteral(QString& out, const TFbField& field);
    // How U+0000 inside text is written for the sink in use.
    TNulForm NulForm() const;
    // Whether the field's text goes out as its bytes (KeepNoneCharBytes,
    // KeepNoneBlobBytes).
    bool KeepsBytes(const TFbField& field) const;
    TFbConnection& Connection() const;

private:
    struct TColumn {
        int field;    // index in the dataset
        QString name; // as written
    };
    // The tables of a backup without a query, raw, in order; their shapes are
    // read and checked before the header is written.
    void PlanTables();
    const TTableShape& Shape(const QString& rawName);
    void CheckArrays(const TTableShape& shape, const QString& quotedName) const;
    void WriteRow(TFbQuery& data, const std::vector<TColumn>& columns, const QString& head, const QString& tail,
                  const QString& table);
    [[noreturn]] void RowError(const QString& table, const QString& column, int row, const QString& what) const;

    TDataDump& FOwner;
    QStringList FPlan;
    bool FPlanned = false;
    QHash<QString, TTableShape> FShapes;
    TDumpEndMarker FWritten;        // what the end marker counts
    QString FLine;                  // the row being built, reused
    std::vector<qsizetype> FStarts; // where each value starts in FLine
};

} // namespace recodex
