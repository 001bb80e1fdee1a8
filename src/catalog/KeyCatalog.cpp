/*
 * Loads user-level constraints, triggers and indexes from the catalog tables. Every loader runs
 * its statements one after another on the caller's query through SelectRows, which replaces the
 * SQL text each time and closes the query afterwards. LoadKeyConstraints needs two passes, joined
 * by index name, and the first pass must run first. The three lookups by name quote the name as an
 * SQL literal.
 */
#include "catalog/KeyCatalog.h"

#include "sql/Identifier.h"

#include <map>
#include <utility>

namespace recodex {

std::vector<TKeyConstraint> LoadKeyConstraints(TFbQuery& query)
{
    // One list of constraint types is shared by both passes, so the segment pass sees the same
    // kinds of constraint as the header pass.
    const QString keyTypes = QStringLiteral("('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')");
    std::vector<TKeyConstraint> keys;
    // This maps an index name to a position in keys; positions are kept instead of pointers
    // because push_back may reallocate the vector.
    std::map<QString, std::size_t> byIndex;
    // The join with RDB$RELATIONS drops constraints on system tables. The left join with
    // RDB$REF_CONSTRAINTS has a match only for foreign keys. An index type of 1 marks a descending
    // index, and a null type counts as 0.
    SelectRows(query,
               QStringLiteral("select rc.RDB$CONSTRAINT_NAME as CNAME, rc.RDB$CONSTRAINT_TYPE as CTYPE, "
                              "rc.RDB$RELATION_NAME as RNAME, rc.RDB$INDEX_NAME as INAME, "
                              "coalesce(i.RDB$INDEX_TYPE, 0) as ITYPE, ref.RDB$CONST_NAME_UQ as UQ, "
                              "ref.RDB$UPDATE_RULE as UPD, ref.RDB$DELETE_RULE as DEL "
                              "from RDB$RELATION_CONSTRAINTS rc "
                              "join RDB$INDICES i on i.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                              "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
                              "left join RDB$REF_CONSTRAINTS ref on ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
                              "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and rc.RDB$CONSTRAINT_TYPE in ") +
                   keyTypes + QStringLiteral(" order by rc.RDB$CONSTRAINT_NAME"),
               [&keys, &byIndex](TFbQuery& q) {
                   TKeyConstraint key;
                   key.Name = q.FieldByName(QStringLiteral("CNAME")).AsString();
                   key.Kind = ParseKeyKind(q.FieldByName(QStringLiteral("CTYPE")).AsString());
                   key.Relation = q.FieldByName(QStringLiteral("RNAME")).AsString();
                   key.IndexName = q.FieldByName(QStringLiteral("INAME")).AsString();
                   key.Descending = q.FieldByName(QStringLiteral("ITYPE")).AsInteger() == 1;
                   // The referenced-constraint and rule columns come only from the left-joined
                   // row, so they are read only for foreign keys.
                   if (key.Kind == TKeyKind::ForeignKey) {
                       key.ReferencedConstraint = q.FieldByName(QStringLiteral("UQ")).AsString();
                       key.UpdateRule = ParseRefRule(q.FieldByName(QStringLiteral("UPD")).AsString());
                       key.DeleteRule = ParseRefRule(q.FieldByName(QStringLiteral("DEL")).AsString());
                   }
                   // Rows are keyed by index name, so if a later row has the same index name, it
                   // takes over the entry.
                   byIndex[key.IndexName] = keys.size();
                   keys.push_back(std::move(key));
               });
    // The second pass does not filter out system tables. Segments of indexes unknown to the first
    // pass are skipped below, and ordering by field position keeps Columns in key order.
    SelectRows(query,
               QStringLiteral("select s.RDB$INDEX_NAME as INAME, s.RDB$FIELD_NAME as FNAME, "
                              "rf.RDB$FIELD_SOURCE as FSOURCE "
                              "from RDB$RELATION_CONSTRAINTS rc "
                              "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                              "left join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
                              "and rf.RDB$FIELD_NAME = s.RDB$FIELD_NAME "
                              "where rc.RDB$CONSTRAINT_TYPE in ") +
                   keyTypes + QStringLiteral(" order by s.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"),
               [&keys, &byIndex](TFbQuery& q) {
                   const auto found = byIndex.find(q.FieldByName(QStringLiteral("INAME")).AsString());
                   // Such a row belongs to a constraint on a system table, which the first pass
                   // left out.
                   if (found == byIndex.end())
                       return;
                   TKeyConstraint& key = keys[found->second];
                   // Columns and ColumnDomains grow together, so entry i of each describes the
                   // same key column.
                   key.Columns << q.FieldByName(QStringLiteral("FNAME")).AsString();
                   key.ColumnDomains << q.FieldByName(QStringLiteral("FSOURCE")).AsString();
               });
    return keys;
}

// Linear search over keys; returns the first key whose name matches, or null when none does.
const TKeyConstraint* FindKey(const std::vector<TKeyConstraint>& keys, const QString& name)
{
    for (const TKeyConstraint& key : keys)
        if (key.Name == name)
            return &key;
    return nullptr;
}

// Lists triggers that are active, not system triggers, and defined on user tables; views are
// excluded by requiring a null RDB$VIEW_BLR.
std::vector<TTableTrigger> LoadActiveTableTriggers(TFbQuery& query)
{
    std::vector<TTableTrigger> triggers;
    SelectRows(query,
               QStringLiteral("select t.RDB$TRIGGER_NAME as TNAME, t.RDB$RELATION_NAME as RNAME "
                              "from RDB$TRIGGERS t "
                              "join RDB$RELATIONS r on r.RDB$RELATION_NAME = t.RDB$RELATION_NAME "
                              "where coalesce(t.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(t.RDB$TRIGGER_INACTIVE, 0) = 0 "
                              "and r.RDB$VIEW_BLR is null and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
                              "order by t.RDB$TRIGGER_NAME"),
               [&triggers](TFbQuery& q) {
                   triggers.push_back({q.FieldByName(QStringLiteral("TNAME")).AsString(),
                                       q.FieldByName(QStringLiteral("RNAME")).AsString()});
               });
    return triggers;
}

// Lists only active user indexes on tables that back no constraint; the NOT EXISTS clause removes
// any index named by a row of RDB$RELATION_CONSTRAINTS.
std::vector<TTableIndex> LoadActiveSecondaryIndexes(TFbQuery& query)
{
    std::vector<TTableIndex> indexes;
    SelectRows(query,
               QStringLiteral("select i.RDB$INDEX_NAME as INAME, i.RDB$RELATION_NAME as RNAME "
                              "from RDB$INDICES i "
                              "join RDB$RELATIONS r on r.RDB$RELATION_NAME = i.RDB$RELATION_NAME "
                              "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 "
                              "and r.RDB$VIEW_BLR is null and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
                              "and not exists (select 1 from RDB$RELATION_CONSTRAINTS rc "
                              "where rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME) "
                              "order by i.RDB$INDEX_NAME"),
               [&indexes](TFbQuery& q) {
                   indexes.push_back({q.FieldByName(QStringLiteral("INAME")).AsString(),
                                      q.FieldByName(QStringLiteral("RNAME")).AsString()});
               });
    return indexes;
}

// Unlike LoadActiveSecondaryIndexes, this list also keeps indexes that back constraints and does
// not exclude views; it returns only the names.
QStringList LoadUserIndexNames(TFbQuery& query)
{
    QStringList names;
    SelectRows(query,
               QStringLiteral("select i.RDB$INDEX_NAME as INAME from RDB$INDICES i "
                              "join RDB$RELATIONS r on r.RDB$RELATION_NAME = i.RDB$RELATION_NAME "
                              "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
                              "and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 "
                              "order by i.RDB$INDEX_NAME"),
               [&names](TFbQuery& q) { names << q.FieldByName(QStringLiteral("INAME")).AsString(); });
    return names;
}

// Ordering by constraint name puts the insert trigger and update trigger of one CHECK next to each
// other, so only the first row of each name is kept.
std::vector<TCheckConstraint> LoadCheckConstraints(TFbQuery& query)
{
    std::vector<TCheckConstraint> checks;
    // A CHECK constraint has two triggers (insert, update) with one source.
    SelectRows(query,
               QStringLiteral("select rc.RDB$CONSTRAINT_NAME as CNAME, rc.RDB$RELATION_NAME as RNAME, "
                              "t.RDB$TRIGGER_SOURCE as TSOURCE "
                              "from RDB$RELATION_CONSTRAINTS rc "
                              "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
                              "join RDB$CHECK_CONSTRAINTS cc on cc.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
                              "join RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = cc.RDB$TRIGGER_NAME "
                              "where rc.RDB$CONSTRAINT_TYPE = 'CHECK' and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
                              "order by rc.RDB$CONSTRAINT_NAME, t.RDB$TRIGGER_NAME"),
               [&checks](TFbQuery& q) {
                   const QString name = q.FieldByName(QStringLiteral("CNAME")).AsString();
                   if (!checks.empty() && checks.back().Name == name)
                       return;
                   // A null trigger source becomes an empty string; any other source is trimmed of
                   // surrounding whitespace.
                   TFbField& source = q.FieldByName(QStringLiteral("TSOURCE"));
                   checks.push_back({name, q.FieldByName(QStringLiteral("RNAME")).AsString(),
                                     source.IsNull() ? QString() : source.AsString().trimmed()});
               });
    return checks;
}

// This is true when at least one row comes back. The name is quoted with QuoteLiteral before it is
// put into the statement.
bool ConstraintExists(TFbQuery& query, const QString& name)
{
    bool found = false;
    SelectRows(query,
               QStringLiteral("select 1 as FOUND from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = %1")
                   .arg(QuoteLiteral(name)),
               [&found](TFbQuery&) { found = true; });
    return found;
}

// Returns an empty optional when no trigger has that name; a null inactive flag reads as 0, so
// such a trigger counts as active.
std::optional<bool> TriggerActive(TFbQuery& query, const QString& name)
{
    std::optional<bool> active;
    SelectRows(query,
               QStringLiteral("select coalesce(RDB$TRIGGER_INACTIVE, 0) as INACTIVE from RDB$TRIGGERS "
                              "where RDB$TRIGGER_NAME = %1")
                   .arg(QuoteLiteral(name)),
               [&active](TFbQuery& q) { active = q.FieldByName(QStringLiteral("INACTIVE")).AsInteger() == 0; });
    return active;
}

// This works like TriggerActive, but for indexes: empty when the name is unknown, true when
// RDB$INDEX_INACTIVE is null or 0.
std::optional<bool> IndexActive(TFbQuery& query, const QString& name)
{
    std::optional<bool> active;
    SelectRows(query,
               QStringLiteral("select coalesce(RDB$INDEX_INACTIVE, 0) as INACTIVE from RDB$INDICES "
                              "where RDB$INDEX_NAME = %1")
                   .arg(QuoteLiteral(name)),
               [&active](TFbQuery& q) { active = q.FieldByName(QStringLiteral("INACTIVE")).AsInteger() == 0; });
    return active;
}

} // namespace recodex
