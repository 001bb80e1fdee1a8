// The one loop over the rows of a catalog query, for every reader of RDB$
// and MON$ tables: the statement runs, each row goes to perRow, and the
// cursor is closed on every path, also when perRow raises, so that a
// data-definition statement can follow in a fresh transaction.
#pragma once

#include "db/FbQuery.h"

#include <QString>
#include <QStringList>

namespace recodex {

// On the caller's query (one it keeps for several reads).
template <class RowFn>
void SelectRows(TFbQuery& query, const QString& sql, RowFn perRow)
{
    query.SQL() = QStringList{sql};
    query.ExecSQL();
    try {
        for (; !query.Eof(); query.Next())
            perRow(query);
    } catch (...) {
        query.Close();
        throw;
    }
    query.Close();
}

// On a query of its own over `connection`, without parameter markers (the
// statement is taken as it is written).
template <class RowFn>
void SelectRows(TFbConnection& connection, const QString& sql, RowFn perRow)
{
    TFbQuery query(connection);
    query.SetParamCheck(false);
    SelectRows(query, sql, perRow);
}

} // namespace recodex
