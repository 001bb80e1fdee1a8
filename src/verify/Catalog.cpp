/*
 * Reads the user schema of a Firebird database from its system tables into a TCatalog.
 * TCatalog::Read runs the readers in a fixed order, and each reader issues its queries through
 * SelectRows and appends one record per row. Where a reader needs a second query, that query's
 * rows are attached to the records of the first through a name map. Rows whose owner was not read
 * are dropped. After everything is read, MarkWhatStays uses the columns, dependencies,
 * constraints, indexes and collations to decide which text columns the UTF-8 conversion leaves in
 * their character set. The transaction left open by the reads is then committed.
 */
#include "verify/Catalog.h"

#include "catalog/CatalogRows.h"
#include "catalog/CharacterSets.h"
#include "db/FbCharsets.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/DomainDdl.h"
#include "pipeline/TextColumns.h"
#include "pipeline/Utf8Rules.h"
#include "sql/Identifier.h"
#include "verify/EngineLimits.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace recodex {

namespace {

// Text trims the value because Firebird pads CHAR names in system tables with blanks. Int gives -1
// for NULL, and Flag treats NULL as false.
QString Text(TFbQuery& q, int index) { return q.Fields(index).AsString().trimmed(); }
int Int(TFbQuery& q, int index) { return q.Fields(index).IsNull() ? -1 : q.Fields(index).AsInteger(); }
bool Flag(TFbQuery& q, int index) { return !q.Fields(index).IsNull() && q.Fields(index).AsInteger() != 0; }

// Source texts keep their own layout; only the blanks around them go.
QString Source(TFbQuery& q, int index) { return q.Fields(index).AsString().trimmed(); }

// This filter names the alias r, so every query that appends it must join RDB$RELATIONS as r.
const QString kUserRelation = QStringLiteral("coalesce(r.RDB$SYSTEM_FLAG, 0) = 0");

void ReadDatabase(TFbConnection& db, TCatalog& catalog)
{
    SelectRows(db,
               QStringLiteral("select MON$PAGE_SIZE, MON$ODS_MAJOR, MON$ODS_MINOR, MON$SQL_DIALECT "
                              "from MON$DATABASE"),
               [&](TFbQuery& q) {
                   // MON$DATABASE has one row. If none comes back, these fields keep their
                   // defaults.
                   catalog.PageSize = Int(q, 0);
                   catalog.OdsMajor = Int(q, 1);
                   catalog.OdsMinor = Int(q, 2);
                   catalog.Dialect = Int(q, 3);
               });
}

void ReadRelations(TFbConnection& db, TCatalog& catalog)
{
    SelectRows(db,
               QStringLiteral("select r.RDB$RELATION_NAME, iif(r.RDB$VIEW_BLR is null, 0, 1), "
                              "iif(r.RDB$EXTERNAL_FILE is null, 0, 1), coalesce(r.RDB$RELATION_TYPE, 0), "
                              "r.RDB$VIEW_SOURCE from RDB$RELATIONS r where ") +
                   kUserRelation + QStringLiteral(" order by 1"),
               [&](TFbQuery& q) {
                   TRelation relation;
                   relation.Name = Text(q, 0);
                   relation.IsView = Flag(q, 1);
                   relation.IsExternal = Flag(q, 2);
                   const int type = Int(q, 3);
                   // Relation types 4 and 5 both count as temporary.
                   relation.IsTemporary = type == 4 || type == 5;
                   relation.ViewSource = Source(q, 4);
                   catalog.Relations.push_back(std::move(relation));
               });

    // These pointers into catalog.Relations stay valid because no relation is added after this
    // point.
    QHash<QString, TRelation*> byName;
    for (TRelation& relation : catalog.Relations)
        byName.insert(relation.Name, &relation);

    SelectRows(db,
               QStringLiteral(
                   "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, rf.RDB$FIELD_SOURCE, rf.RDB$FIELD_POSITION, "
                   "rf.RDB$FIELD_ID, coalesce(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), "
                   "iif(rf.RDB$VIEW_CONTEXT is null, 0, 1), coalesce(f.RDB$SYSTEM_FLAG, 0), f.RDB$FIELD_TYPE, "
                   "coalesce(f.RDB$FIELD_SUB_TYPE, 0), f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_LENGTH, "
                   "f.RDB$CHARACTER_SET_ID, coalesce(f.RDB$FIELD_SCALE, 0), coalesce(f.RDB$DIMENSIONS, 0), "
                   "iif(f.RDB$COMPUTED_BLR is null, 0, 1), cs.RDB$CHARACTER_SET_NAME, cs.RDB$BYTES_PER_CHARACTER, "
                   "coalesce(f.RDB$COLLATION_ID, 0), rf.RDB$COLLATION_ID "
                   "from RDB$RELATION_FIELDS rf "
                   "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
                   "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                   "left join RDB$CHARACTER_SETS cs on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID where ") +
                   kUserRelation +
                   QStringLiteral(" order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION, rf.RDB$FIELD_ID"),
               [&](TFbQuery& q) {
                   // Columns whose relation is not in byName are skipped.
                   TRelation* relation = byName.value(Text(q, 0));
                   if (!relation)
                       return;
                   TColumn column;
                   column.Relation = relation->Name;
                   column.Name = Text(q, 1);
                   column.Domain = Text(q, 2);
                   column.Position = Int(q, 3);
                   column.FieldId = Int(q, 4);
                   column.NotNull = Flag(q, 5);
                   column.FromView = Flag(q, 6);
                   column.SystemDomain = Flag(q, 7);
                   column.Type.FieldType = Int(q, 8);
                   column.Type.SubType = Int(q, 9);
                   column.Type.FieldLength = Int(q, 10);
                   column.Type.CharacterLength = Int(q, 11);
                   column.Type.CharsetId = Int(q, 12);
                   column.Type.Scale = Int(q, 13);
                   column.Type.Dimensions = Int(q, 14);
                   column.Type.Computed = Flag(q, 15);
                   column.CharsetName = Text(q, 16);
                   // A NULL or zero byte count becomes 1, which keeps the division below from
                   // being by zero.
                   column.BytesPerCharacter = std::max(1, Int(q, 17));
                   column.DomainCollationId = Int(q, 18);
                   // The column collation is set only when the column names its own. Otherwise it
                   // keeps its default.
                   if (!q.Fields(19).IsNull())
                       column.ColumnCollationId = Int(q, 19);
                   // Databases of old releases leave the character length empty;
                   // Firebird 2.5 writes 0 for a COMPUTED BY column.
                   if (column.Type.IsText() && column.Type.CharacterLength <= 0 && column.Type.FieldLength > 0)
                       column.Type.CharacterLength = column.Type.FieldLength / column.BytesPerCharacter;
                   relation->Columns.push_back(std::move(column));
               });

    // Segments arrive in key order. PrimaryKeyName is rewritten with the same name for each
    // segment.
    SelectRows(db,
               QStringLiteral("select rc.RDB$RELATION_NAME, rc.RDB$CONSTRAINT_NAME, s.RDB$FIELD_NAME "
                              "from RDB$RELATION_CONSTRAINTS rc "
                              "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                              "where rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                              "order by rc.RDB$RELATION_NAME, s.RDB$FIELD_POSITION"),
               [&](TFbQuery& q) {
                   // This query has no user-relation filter, so keys of system tables are dropped
                   // here by the lookup.
                   if (TRelation* relation = byName.value(Text(q, 0))) {
                       relation->PrimaryKeyName = Text(q, 1);
                       relation->PrimaryKey << Text(q, 2);
                   }
               });
}

void ReadCollations(TFbConnection& db, TCatalog& catalog)
{
    // Character sets are added before collations, and every name is trimmed.
    TFbQuery query(db);
    query.SetParamCheck(false);
    for (const TCharacterSetRow& row : ReadCharacterSetRows(query))
        catalog.Collations.AddCharset(row.Id, row.Name.trimmed());
    for (const TCollationRow& row : ReadCollationRows(query))
        catalog.Collations.Add(row.CharsetId, row.Id, row.Name.trimmed(), row.Attributes, row.BaseName.trimmed());
}

// What step 3 leaves in its character set, by the rules it follows
// (Utf8Rules.h): text ARRAY columns it cannot copy, and where the domains
// change by ALTER DOMAIN (ODS 12 on) the domains whose collations it cannot
// carry, with their key partners.
void MarkWhatStays(TCatalog& catalog)
{
    // Only columns that will be converted take part. Array columns get a reason built from their
    // distinct dependents. Other columns are grouped by domain, each with its qualified name and
    // its own collation, and the first column of a domain stands for its character set and domain
    // collation.
    QHash<QString, std::vector<TColumnCollation>> byDomain;
    QHash<QString, const TColumn*> firstOfDomain;
    QSet<QString> candidates;
    for (TRelation& relation : catalog.Relations)
        for (TColumn& column : relation.Columns) {
            if (!WillBeConverted(column, catalog.Engine()))
                continue;
            if (column.Type.IsArray()) {
                QStringList users;
                for (const TColumnDependency& d : catalog.Dependencies)
                    if (d.Relation == column.Relation && d.Column == column.Name && !users.contains(d.Dependent))
                        users << d.Dependent;
                column.Stays = ArrayStaysReason(column.NotNull, users);
                continue;
            }
            candidates.insert(column.Domain);
            byDomain[column.Domain].push_back(
                {column.Relation + QLatin1Char('.') + column.Name, column.ColumnCollationId});
            // This pointer into a relation's Columns stays valid because no column is added during
            // this pass.
            if (!firstOfDomain.contains(column.Domain))
                firstOfDomain.insert(column.Domain, &column);
        }
    // When the engine can write its system tables, only the array columns are marked.
    if (catalog.Engine().SystemTablesWritable)
        return;
    QHash<QString, QString> stays;
    for (auto it = byDomain.constBegin(); it != byDomain.constEnd(); ++it) {
        const TColumn* column = firstOfDomain.value(it.key());
        // A non-empty reason means the domain keeps its character set.
        const QString reason = CollationStaysReason(catalog.Collations, column->Type.CharsetId,
                                                    column->DomainCollationId, it.value());
        if (!reason.isEmpty())
            stays.insert(it.key(), reason);
    }
    // Foreign keys pair the domains of their columns with the referenced ones.
    const auto domainsOf = [&catalog](const QString& constraintName) {
        QStringList domains;
        for (const TConstraint& constraint : catalog.Constraints) {
            if (constraint.Name != constraintName)
                continue;
            const TRelation* relation = catalog.FindRelation(constraint.Relation);
            for (const TIndex& index : catalog.Indexes)
                if (relation && index.Name == constraint.Index)
                    for (const QString& segment : index.Segments)
                        if (const TColumn* column = relation->FindColumn(segment))
                            domains << column->Domain;
        }
        return domains;
    };
    std::vector<TDomainPair> pairs;
    for (const TConstraint& constraint : catalog.Constraints) {
        if (constraint.Type != QLatin1String("FOREIGN KEY"))
            continue;
        const QStringList own = domainsOf(constraint.Name);
        const QStringList referenced = domainsOf(constraint.ReferencedConstraint);
        // The i-th own domain is paired with the i-th referenced one. The shorter list bounds the
        // pairing.
        for (int i = 0; i < own.size() && i < referenced.size(); ++i)
            pairs.push_back({constraint.Name, own[i], referenced[i]});
    }
    // candidates holds every domain that has a converted non-array column, including domains that
    // have no reason yet.
    KeepLinkedDomains(stays, candidates, pairs);
    // Non-array columns still have an empty Stays here, so WillBeConverted depends only on their
    // type. Each of them in a listed domain gets that domain's reason.
    for (TRelation& relation : catalog.Relations)
        for (TColumn& column : relation.Columns)
            if (stays.contains(column.Domain) && !column.Type.IsArray() && WillBeConverted(column, catalog.Engine()))
                column.Stays = stays.value(column.Domain);
}

void ReadIndexes(TFbConnection& db, TCatalog& catalog)
{
    // The map holds vector indexes rather than pointers, because push_back may reallocate Indexes.
    std::map<QString, std::size_t> byName;
    SelectRows(db,
               QStringLiteral("select i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, coalesce(i.RDB$UNIQUE_FLAG, 0), "
                              "coalesce(i.RDB$INDEX_TYPE, 0), coalesce(i.RDB$INDEX_INACTIVE, 0), "
                              "iif(i.RDB$EXPRESSION_BLR is null, 0, 1), i.RDB$EXPRESSION_SOURCE "
                              "from RDB$INDICES i join RDB$RELATIONS r on r.RDB$RELATION_NAME = i.RDB$RELATION_NAME "
                              "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and ") +
                   kUserRelation + QStringLiteral(" order by 1"),
               [&](TFbQuery& q) {
                   TIndex index;
                   index.Name = Text(q, 0);
                   index.Relation = Text(q, 1);
                   index.Unique = Flag(q, 2);
                   // A nonzero index type marks a descending index.
                   index.Descending = Flag(q, 3);
                   index.Inactive = Flag(q, 4);
                   index.IsExpression = Flag(q, 5);
                   index.ExpressionSource = Source(q, 6);
                   byName[index.Name] = catalog.Indexes.size();
                   catalog.Indexes.push_back(std::move(index));
               });
    // This query is not filtered, so segments of system indexes drop out at the lookup. The
    // ordering gives each index its segments in key order.
    SelectRows(db,
               QStringLiteral("select RDB$INDEX_NAME, RDB$FIELD_NAME from RDB$INDEX_SEGMENTS "
                              "order by RDB$INDEX_NAME, RDB$FIELD_POSITION"),
               [&](TFbQuery& q) {
                   const auto found = byName.find(Text(q, 0));
                   if (found != byName.end())
                       catalog.Indexes[found->second].Segments << Text(q, 1);
               });
}

void ReadConstraints(TFbConnection& db, TCatalog& catalog)
{
    std::map<QString, std::size_t> byName;
    SelectRows(db,
               QStringLiteral("select rc.RDB$CONSTRAINT_NAME, rc.RDB$CONSTRAINT_TYPE, rc.RDB$RELATION_NAME, "
                              "rc.RDB$INDEX_NAME, ref.RDB$CONST_NAME_UQ, ref.RDB$UPDATE_RULE, ref.RDB$DELETE_RULE "
                              "from RDB$RELATION_CONSTRAINTS rc "
                              "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
                              "left join RDB$REF_CONSTRAINTS ref on ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
                              "where ") +
                   kUserRelation + QStringLiteral(" order by 1"),
               [&](TFbQuery& q) {
                   TConstraint constraint;
                   constraint.Name = Text(q, 0);
                   constraint.Type = Text(q, 1);
                   constraint.Relation = Text(q, 2);
                   constraint.Index = Text(q, 3);
                   // This column comes only from the left join, so it is filled only for
                   // constraints that have a row in RDB$REF_CONSTRAINTS.
                   constraint.ReferencedConstraint = Text(q, 4);
                   constraint.UpdateRule = Text(q, 5);
                   constraint.DeleteRule = Text(q, 6);
                   byName[constraint.Name] = catalog.Constraints.size();
                   catalog.Constraints.push_back(std::move(constraint));
               });
    // NOT NULL constraints name their column in RDB$TRIGGER_NAME; CHECK
    // constraints name their two triggers, which share one source.
    SelectRows(db,
               QStringLiteral("select cc.RDB$CONSTRAINT_NAME, cc.RDB$TRIGGER_NAME, t.RDB$TRIGGER_SOURCE "
                              "from RDB$CHECK_CONSTRAINTS cc "
                              "left join RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = cc.RDB$TRIGGER_NAME "
                              "order by 1, 2"),
               [&](TFbQuery& q) {
                   const auto found = byName.find(Text(q, 0));
                   if (found == byName.end())
                       return;
                   TConstraint& constraint = catalog.Constraints[found->second];
                   // Rows are ordered by constraint and trigger name, so only the first row sets
                   // Detail. For a CHECK constraint, that row's trigger source stands for both
                   // triggers.
                   if (!constraint.Detail.isEmpty())
                       return;
                   constraint.Detail = constraint.Type == QLatin1String("NOT NULL") ? Text(q, 1) : Source(q, 2);
               });
}

void ReadCode(TFbConnection& db, TCatalog& catalog)
{
    // Triggers that belong to CHECK constraints are left out. Their source is carried by the
    // constraint's Detail.
    SelectRows(db,
               QStringLiteral("select t.RDB$TRIGGER_NAME, t.RDB$RELATION_NAME, t.RDB$TRIGGER_TYPE, "
                              "coalesce(t.RDB$TRIGGER_SEQUENCE, 0), coalesce(t.RDB$TRIGGER_INACTIVE, 0), "
                              "t.RDB$TRIGGER_SOURCE from RDB$TRIGGERS t "
                              "where coalesce(t.RDB$SYSTEM_FLAG, 0) = 0 and not exists (select 1 from "
                              "RDB$CHECK_CONSTRAINTS cc where cc.RDB$TRIGGER_NAME = t.RDB$TRIGGER_NAME) "
                              "order by 1"),
               [&](TFbQuery& q) {
                   TTrigger trigger;
                   trigger.Name = Text(q, 0);
                   trigger.Relation = Text(q, 1);
                   // A NULL trigger type is read as 0.
                   trigger.Type = q.Fields(2).IsNull() ? 0 : q.Fields(2).AsLargeInt();
                   trigger.Sequence = Int(q, 3);
                   trigger.Inactive = Flag(q, 4);
                   trigger.Source = Source(q, 5);
                   catalog.Triggers.push_back(std::move(trigger));
               });

    std::map<QString, std::size_t> byName;
    SelectRows(db,
               QStringLiteral("select RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE from RDB$PROCEDURES "
                              "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"),
               [&](TFbQuery& q) {
                   TProcedure procedure;
                   procedure.Name = Text(q, 0);
                   procedure.Source = Source(q, 1);
                   byName[procedure.Name] = catalog.Procedures.size();
                   catalog.Procedures.push_back(std::move(procedure));
               });
    // Parameters are ordered by type and then number, so the inputs (type 0, prefixed "IN ") come
    // before the outputs ("OUT ").
    SelectRows(db,
               QStringLiteral("select RDB$PROCEDURE_NAME, RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE "
                              "from RDB$PROCEDURE_PARAMETERS "
                              "order by RDB$PROCEDURE_NAME, RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"),
               [&](TFbQuery& q) {
                   const auto found = byName.find(Text(q, 0));
                   if (found != byName.end())
                       catalog.Procedures[found->second].Parameters
                           << (Int(q, 2) == 0 ? QStringLiteral("IN ") : QStringLiteral("OUT ")) + Text(q, 1);
               });
}

void ReadGenerators(TFbConnection& db, TCatalog& catalog)
{
    // System flag 6 marks the generators of identity columns (Firebird 3 on).
    SelectRows(db,
               QStringLiteral("select RDB$GENERATOR_NAME from RDB$GENERATORS "
                              "where coalesce(RDB$SYSTEM_FLAG, 0) in (0, 6) order by 1"),
               [&](TFbQuery& q) {
                   TGenerator generator;
                   generator.Name = Text(q, 0);
                   catalog.Generators.push_back(std::move(generator));
               });
    // gen_id with an increment of 0 reads the current value without changing it. The name is
    // quoted so that it is passed exactly as stored.
    for (TGenerator& generator : catalog.Generators)
        SelectRows(db, QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(QuoteIdentifier(generator.Name)),
                   [&](TFbQuery& q) { generator.Value = q.Fields(0).AsLargeInt(); });
}

void ReadDependencies(TFbConnection& db, TCatalog& catalog)
{
    // Only dependencies with depended-on type 0 that name a field are kept. MarkWhatStays reads
    // them to find the users of array columns.
    SelectRows(db,
               QStringLiteral("select RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE, RDB$DEPENDED_ON_NAME, RDB$FIELD_NAME "
                              "from RDB$DEPENDENCIES where RDB$DEPENDED_ON_TYPE = 0 and RDB$FIELD_NAME is not null "
                              "order by 1, 3, 4"),
               [&](TFbQuery& q) {
                   TColumnDependency dependency;
                   dependency.Dependent = Text(q, 0);
                   dependency.DependentType = Int(q, 1);
                   dependency.Relation = Text(q, 2);
                   dependency.Column = Text(q, 3);
                   catalog.Dependencies.push_back(std::move(dependency));
               });
}

} // namespace

// The match is exact and the first match wins. Names are already trimmed by Text.
const TColumn* TRelation::FindColumn(const QString& name) const
{
    for (const TColumn& column : Columns)
        if (column.Name == name)
            return &column;
    return nullptr;
}

// The order matters because MarkWhatStays needs the relations, constraints, indexes, dependencies
// and collations that the readers before it fill.
TCatalog TCatalog::Read(TFbConnection& connection)
{
    connection.CheckConnected();
    TCatalog catalog;
    ReadDatabase(connection, catalog);
    ReadRelations(connection, catalog);
    ReadIndexes(connection, catalog);
    ReadConstraints(connection, catalog);
    ReadCode(connection, catalog);
    ReadGenerators(connection, catalog);
    ReadDependencies(connection, catalog);
    ReadCollations(connection, catalog);
    MarkWhatStays(catalog);
    // The commit happens only if the reads left a transaction open.
    if (connection.InTransaction())
        connection.Commit();
    return catalog;
}

const TRelation* TCatalog::FindRelation(const QString& name) const
{
    for (const TRelation& relation : Relations)
        if (relation.Name == name)
            return &relation;
    return nullptr;
}

// A column that already has a reason to stay is never converted. Otherwise its type fields are
// copied into a TTextColumnKind, and ConvertsToUtf8 decides.
bool WillBeConverted(const TColumn& column, const TEngineTraits& engine, bool allText)
{
    if (!column.Stays.isEmpty())
        return false;
    TTextColumnKind kind;
    kind.FieldType = column.Type.FieldType;
    kind.SubType = column.Type.SubType;
    kind.CharsetId = column.Type.CharsetId;
    kind.Dimensions = column.Type.Dimensions;
    kind.SystemDomain = column.SystemDomain;
    kind.FromView = column.FromView;
    kind.Relation = column.Relation;
    return ConvertsToUtf8(kind, engine, allText);
}

// Columns that are not converted keep their type. VARCHAR goes through AsUtf8Varchar. Any other
// converted type only changes to the UTF-8 character set, except CHAR, whose byte length is
// recomputed. For example, CHAR(10) gets a FieldLength of 10 × kUtf8BytesPerCharacter, and a
// character length of -1 gives 0.
TColumnType TypeAfterConversion(const TColumn& column, const TEngineTraits& engine, bool allText)
{
    if (!WillBeConverted(column, engine, allText))
        return column.Type;
    if (column.Type.FieldType == kFtVarchar)
        return AsUtf8Varchar(column.Type);
    TColumnType converted = column.Type;
    converted.CharsetId = kCharsetIdUtf8;
    if (column.Type.FieldType == kFtChar)
        converted.FieldLength = std::max(column.Type.CharacterLength, 0) * kUtf8BytesPerCharacter;
    return converted;
}

} // namespace recodex
