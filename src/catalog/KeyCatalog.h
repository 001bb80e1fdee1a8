// Reads of the catalog that the steps share: every primary, unique and
// foreign key with its name, index, direction, rules and columns, the CHECK
// constraints with their sources, the active triggers of user tables, and
// whether a named key or trigger is there now.
// Read-only: the statements that change these things are the steps'
// (pipeline/DomainDdl.h).
//
// Every read runs on the query handed in and closes it before returning, also
// on failure, so that a data-definition statement can follow in a fresh
// transaction. Names come back without their trailing blanks.
#pragma once

#include "catalog/CatalogRows.h"
#include "catalog/KeyConstraint.h"
#include "db/FbQuery.h"

#include <QString>

#include <optional>
#include <vector>

namespace recodex {

// Every primary, unique and foreign key of the user's tables (Firebird 3 and 5
// keep unique keys on their own tables too), with its index segments in
// order and the domain of each column.
std::vector<TKeyConstraint> LoadKeyConstraints(TFbQuery& query);

// The key named `name` among `keys`; null when it is not there.
const TKeyConstraint* FindKey(const std::vector<TKeyConstraint>& keys, const QString& name);

// A trigger of a table.
struct TTableTrigger {
    QString Name;
    QString Relation;
};

// The active user triggers of tables (not of views, not the engine's own
// ones that carry CHECK constraints and referential actions), by name.
std::vector<TTableTrigger> LoadActiveTableTriggers(TFbQuery& query);

// An index of a table.
struct TTableIndex {
    QString Name;
    QString Relation;
};

// The active indexes of user tables that no key constraint owns (the ones
// ALTER INDEX may switch off), by name.
std::vector<TTableIndex> LoadActiveSecondaryIndexes(TFbQuery& query);
// Every active index of the user's tables, by name.
QStringList LoadUserIndexNames(TFbQuery& query);

// A CHECK constraint of a user table with the source that declares it
// ("check (...)"); empty when the catalog keeps none.
struct TCheckConstraint {
    QString Name;
    QString Relation;
    QString Source;
};

// Every CHECK constraint of the user's tables, by name.
std::vector<TCheckConstraint> LoadCheckConstraints(TFbQuery& query);

// Whether a constraint of this name exists (any table).
bool ConstraintExists(TFbQuery& query, const QString& name);
// Whether the trigger is active; nullopt when there is no trigger of that name.
std::optional<bool> TriggerActive(TFbQuery& query, const QString& name);
// Whether the index is active; nullopt when there is no index of that name.
std::optional<bool> IndexActive(TFbQuery& query, const QString& name);

} // namespace recodex
