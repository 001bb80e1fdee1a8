// Runs the statements that change a database's metadata, each group in a
// transaction of its own that is committed at once (the engine applies such
// changes at commit and reports most refusals there), in the database's SQL
// dialect, with the catalog reads before them ended first.
//
// After a refused statement the attachment keeps a view of the tables that
// was never committed, and rows written through it can become unreadable:
// the next statement runs on a fresh attachment. Used by step 3 and by what
// finishes its work after step 4; knows nothing of what the statements do.
#pragma once

#include "catalog/CatalogRows.h"
#include "catalog/KeyCatalog.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"

#include <QString>
#include <QStringList>

namespace recodex {

class TDdlRunner {
public:
    // `statements` is the query that carries them (genquery in step 3).
    TDdlRunner(TFbConnection& db, TFbQuery& statements, int dialect);

    TFbConnection& Connection() noexcept { return db_; }
    int Dialect() const noexcept { return dialect_; }
    bool Stale() const noexcept { return stale_; }

    // Catalog reads, in the default transaction until EndReads.
    template <class RowFn>
    void Select(const QString& sql, RowFn perRow)
    {
        if (stale_)
            Reattach();
        SelectRows(meta_, sql, perRow);
    }
    TFbQuery& Meta() noexcept { return meta_; }
    void EndReads();

    // One statement, or several in one transaction (each a statement's text;
    // a statement of several lines is a QStringList of its own).
    void Execute(const QString& sql) { ExecuteGroup({QStringList{sql}}); }
    void Execute(const QStringList& lines) { ExecuteGroup({lines}); }
    void ExecuteGroup(const std::vector<QStringList>& statements);
    // A fresh attachment, when a statement was refused on this one.
    void Reattach();
    void ReattachIfStale()
    {
        if (stale_)
            Reattach();
    }

private:
    TFbConnection& db_;
    TFbQuery& statements_;
    TFbQuery meta_;
    const int dialect_;
    bool stale_ = false;
};

} // namespace recodex
