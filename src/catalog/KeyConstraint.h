// A primary, unique or foreign key as the catalog describes it
// (RDB$RELATION_CONSTRAINTS, RDB$REF_CONSTRAINTS, RDB$INDICES), and the
// catalog's words for its kind and its referential rules. A value only: the
// read is KeyCatalog.h's, the statements that drop and declare a key again
// are the steps'.
#pragma once

#include <QString>
#include <QStringList>

namespace recodex {

enum class TKeyKind { PrimaryKey, Unique, ForeignKey };

// RDB$REF_CONSTRAINTS rules. Restrict is what a key declared without an ON
// clause stores.
enum class TRefRule { Restrict, NoAction, Cascade, SetNull, SetDefault };

// Names without their trailing blanks.
struct TKeyConstraint {
    QString Name;
    TKeyKind Kind = TKeyKind::PrimaryKey;
    QString Relation;
    QString IndexName;
    bool Descending = false;      // RDB$INDICES.RDB$INDEX_TYPE = 1
    QStringList Columns;          // index segments by position
    QStringList ColumnDomains;    // RDB$FIELD_SOURCE of each column
    QString ReferencedConstraint; // foreign keys: RDB$CONST_NAME_UQ
    TRefRule UpdateRule = TRefRule::Restrict;
    TRefRule DeleteRule = TRefRule::Restrict;
};

// The catalog's words for a key kind ("PRIMARY KEY", "UNIQUE", "FOREIGN KEY")
// and for a rule; parsing raises recodex::Error for a word it does not know,
// so an unknown catalog value stops the step before anything has changed.
QString KeyKindText(TKeyKind kind);
TKeyKind ParseKeyKind(const QString& text);
TRefRule ParseRefRule(const QString& text);
QString RefRuleText(TRefRule rule);

} // namespace recodex
