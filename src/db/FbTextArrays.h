// The contents of text ARRAY columns, which no SQL statement reads or writes:
// the rows that hold an array (by their RDB$DB_KEY), the elements of one
// array, a new array and the update that puts it into a row, all through the
// client's raw statement and slice calls.
//
// Elements travel as C strings in the attachment's character set (the
// engine transliterates from the column's), of up to `elementBytes` bytes:
// trailing blanks are kept, and an element ends at its first NUL byte.
// Every call belongs to the transaction handed in; errors are the
// connection's (EFbError, through its OnError). Nothing here commits.
#pragma once

#include "db/FbConnection.h"

#include <ibase.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace recodex {

// One array column of one table, for reading or writing its arrays.
class TFbTextArrayColumn {
public:
    // `table` and `column` are the catalog's names (no quotes, no trailing
    // blanks). Looks up the column's bounds.
    TFbTextArrayColumn(TFbConnection& db, TFbTransaction& transaction, const QString& table, const QString& column,
                       int elementBytes);

    int ElementCount() const noexcept { return elements_; }
    std::vector<QByteArray> Get(ISC_QUAD id);
    // Stores a new array of these elements (missing ones empty) and returns
    // its id, for an update of the row.
    ISC_QUAD Put(const std::vector<QByteArray>& elements);

private:
    TFbConnection& db_;
    TFbTransaction& transaction_;
    ISC_ARRAY_DESC desc_;
    int elements_ = 0;
    int elementBytes_ = 0;
};

// SELECT RDB$DB_KEY, <column> FROM <table> WHERE <column> IS NOT NULL, row
// by row. `sql` is that statement, names quoted by the caller.
class TFbArrayRows {
public:
    TFbArrayRows(TFbConnection& db, TFbTransaction& transaction, const QString& sql);
    ~TFbArrayRows();
    TFbArrayRows(const TFbArrayRows&) = delete;
    TFbArrayRows& operator=(const TFbArrayRows&) = delete;

    // The next row; false after the last.
    bool Next();
    const QByteArray& DbKey() const noexcept { return dbKey_; }
    ISC_QUAD ArrayId() const noexcept { return id_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    QByteArray dbKey_;
    ISC_QUAD id_ = {0, 0};
};

// UPDATE <table> SET <column> = ? WHERE RDB$DB_KEY = ?, once per row.
class TFbArrayUpdate {
public:
    TFbArrayUpdate(TFbConnection& db, TFbTransaction& transaction, const QString& sql);
    ~TFbArrayUpdate();
    TFbArrayUpdate(const TFbArrayUpdate&) = delete;
    TFbArrayUpdate& operator=(const TFbArrayUpdate&) = delete;

    void Execute(ISC_QUAD id, const QByteArray& dbKey);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace recodex
