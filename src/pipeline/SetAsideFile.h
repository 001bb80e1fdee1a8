// The file beside a database that lists what the restore of the data set
// aside for the reload (foreign keys, CHECK constraints, active triggers). It is written before
// anything changes and removed once everything is back, so that a restore cut
// short (power cut, kill) is put right by the next one; a person can put the
// things back by hand from it as well.
//
// The file is JSON in UTF-8, one object:
//   "format": 1, "database": the database's path, "written": local ISO time,
//   "foreignKeys": [{"name", "table", "index", "descending", "columns": [...],
//                    "referencedKey", "referencedTable", "referencedColumns": [...],
//                    "onUpdate", "onDelete", "putBack"}],
//   "checks": [{"name", "table", "source", "putBack"}],
//   "triggers": [{"name", "table", "putBack"}],
//   "indexes": [{"name", "table", "putBack"}]   (secondary indexes switched off)
// Rules are the catalog's words (RESTRICT, NO ACTION, CASCADE, SET NULL,
// SET DEFAULT). "putBack" is the statement that puts the item back, for the
// reader; the program builds its statements from the other members, never
// from text in the file.
//
// Not here: reading the catalog and running statements (KeyCatalog.h,
// GuardedRestore.h).
#pragma once

#include "catalog/KeyCatalog.h"
#include "pipeline/DomainDdl.h"

#include <QString>

#include <vector>

namespace recodex {

struct TSetAsideForeignKey {
    TKeyConstraint Key;
    // The primary or unique key it references: its name, table and columns.
    TKeyConstraint Referenced;
};

struct TSetAside {
    std::vector<TSetAsideForeignKey> ForeignKeys;
    std::vector<TCheckConstraint> Checks;
    std::vector<TTableTrigger> Triggers;
    std::vector<TTableIndex> Indexes;
    bool Empty() const { return ForeignKeys.empty() && Checks.empty() && Triggers.empty() && Indexes.empty(); }
};

// "<database>.set-aside.json", beside the database.
QString SetAsideFileName(const QString& database);

// "<database>.indexes-off.json", beside the database: the secondary indexes
// that step 3 of auto switched off before changing their columns' domains
// (the rows they would be rebuilt over are carried away by step 4 and
// reloaded by step 5), in this file's format with only "indexes". Step 5
// takes them over into its own list and builds them with the indexes it
// switches off itself.
QString SwitchedOffIndexesFileName(const QString& database);

// Whether `indexes` holds the index called `name`.
bool ListsIndex(const std::vector<TTableIndex>& indexes, const QString& name);

// Writes the file whole or not at all (a new file renamed over the old one
// once it is on disk), with the "putBack" statements in the form a database
// of SQL `dialect` takes. Raises recodex::Error naming the file.
void WriteSetAsideFile(const QString& path, const QString& database, const TSetAside& setAside, int dialect = 3);

// Reads a file written by WriteSetAsideFile (one without "checks" or "indexes" too).
// Raises recodex::Error naming the file when it cannot be read or does not
// describe keys, constraints and triggers.
TSetAside ReadSetAsideFile(const QString& path);

} // namespace recodex
