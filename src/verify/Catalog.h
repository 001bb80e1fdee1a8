// What the check and the verification read of a database's catalog: its
// tables and views with their columns and primary keys, indexes, constraints,
// triggers, procedures, generators and the dependencies on columns, plus the
// database's page size, ODS and dialect.
//
// One read, through whichever connection the caller has configured, with
// statements that Firebird 2.5, 3.0 and 5.0 all accept. Names arrive without
// their trailing blanks. Only the user's objects are read (system flag 0);
// this module neither judges nor compares them.
#pragma once

#include "catalog/CollationTable.h"
#include "catalog/ColumnType.h"
#include "catalog/EngineTraits.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace recodex {

class TFbConnection;

struct TColumn {
    QString Relation;
    QString Name;
    QString Domain; // RDB$FIELD_SOURCE
    int Position = 0;
    int FieldId = 0;
    bool NotNull = false;
    bool FromView = false; // RDB$VIEW_CONTEXT set
    bool SystemDomain = false;
    TColumnType Type;
    QString CharsetName; // empty for a column without a character set
    int BytesPerCharacter = 1;
    int DomainCollationId = 0;
    std::optional<int> ColumnCollationId; // its own COLLATE
    // Why step 3 leaves this text column in its character set (a collation
    // the engine cannot carry, a key partner of such a one, an ARRAY it
    // cannot copy); empty when it converts it.
    QString Stays;

    int CollationId() const { return ColumnCollationId.value_or(DomainCollationId); }
};

struct TRelation {
    QString Name;
    bool IsView = false;
    bool IsExternal = false;
    bool IsTemporary = false;     // global temporary table: its rows do not last
    std::vector<TColumn> Columns; // by position
    QString PrimaryKeyName;
    QStringList PrimaryKey; // columns by position in the key
    QString ViewSource;

    const TColumn* FindColumn(const QString& name) const;
};

struct TIndex {
    QString Name;
    QString Relation;
    bool Unique = false;
    bool Descending = false;
    bool Inactive = false;
    bool IsExpression = false;
    QString ExpressionSource;
    QStringList Segments;
};

struct TConstraint {
    QString Name;
    QString Type; // PRIMARY KEY, UNIQUE, FOREIGN KEY, CHECK, NOT NULL
    QString Relation;
    QString Index;
    QString ReferencedConstraint;
    QString UpdateRule;
    QString DeleteRule;
    QString Detail; // NOT NULL: the column; CHECK: its source
};

struct TTrigger {
    QString Name;
    QString Relation; // empty for a database trigger
    qint64 Type = 0;
    int Sequence = 0;
    bool Inactive = false;
    QString Source;
};

struct TProcedure {
    QString Name;
    QString Source;
    QStringList Parameters; // "IN NAME" / "OUT NAME" by position
};

struct TGenerator {
    QString Name;
    qint64 Value = 0;
};

// RDB$DEPENDENCIES: an object that uses a column of a table.
struct TColumnDependency {
    QString Dependent;
    int DependentType = 0; // 1 view, 2 trigger, 5 procedure, 3 computed column ...
    QString Relation;
    QString Column;
};

class TCatalog {
public:
    // Reads everything; the connection is connected first if needed.
    static TCatalog Read(TFbConnection& connection);

    int PageSize = 0;
    int OdsMajor = 0;
    int OdsMinor = 0;
    int Dialect = 3;
    std::vector<TRelation> Relations; // tables and views, by name
    std::vector<TIndex> Indexes;      // by name
    std::vector<TConstraint> Constraints;
    std::vector<TTrigger> Triggers;
    std::vector<TProcedure> Procedures;
    std::vector<TGenerator> Generators;
    std::vector<TColumnDependency> Dependencies;
    TCollationTable Collations;

    const TRelation* FindRelation(const QString& name) const;
    // The traits of the release that wrote the database.
    const TEngineTraits& Engine() const { return TEngineTraits::ForOds(OdsMajor, OdsMinor); }
};

// Whether the conversion declares this column UTF8 (pipeline/TextColumns.h):
// a VARCHAR of a table whose character set is neither UTF8 nor unknown, and
// with `allText` (the settings key AllText) a CHAR column or a text BLOB too;
// never one that step 3 leaves as it is (TColumn::Stays), of a system domain
// or of OCTETS (the step skips those).
bool WillBeConverted(const TColumn& column, const TEngineTraits& engine, bool allText = false);

// The column's type once converted, or as it is when it is not converted.
TColumnType TypeAfterConversion(const TColumn& column, const TEngineTraits& engine, bool allText = false);

} // namespace recodex
