/*
 * Reads one table's columns and primary key from the system tables, and finds the first user table
 * holding an array column. readTableShape runs two statements one after the other on a single
 * TFbQuery, closing it before replacing its SQL. Names come back stripped of the trailing blanks
 * the catalog pads them with.
 */
#include "catalog/TableShape.h"

#include "db/FbQuery.h"
#include "db/Params.h"

namespace recodex {

namespace {

// Chops only trailing spaces, unlike QString::trimmed, so leading blanks and everything inside a
// name stay as stored.
QString trimmedName(const TFbField& field)
{
    QString name = field.AsString();
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

} // namespace

TTableShape readTableShape(TFbConnection& connection, const QString& rawName)
{
    TTableShape shape;
    shape.Name = rawName;
    TFbQuery query(connection);
    query.SQL() << QStringLiteral(
        "SELECT RF.RDB$FIELD_NAME, CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END, "
        "COALESCE(F.RDB$DIMENSIONS, 0) "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :NAME ORDER BY RF.RDB$FIELD_POSITION");
    query.Params().ParamByName(QStringLiteral("NAME")).SetValue(rawName);
    query.Open();
    for (; !query.Eof(); query.Next()) {
        const QString column = trimmedName(query.Fields(0));
        // A computed column goes to Computed even if it has dimensions; only a non-computed column
        // with dimensions goes to Arrays, and the rest go to Stored, all in field-position order.
        if (query.Fields(1).AsInteger() != 0)
            shape.Computed << column;
        else if (query.Fields(2).AsInteger() > 0)
            shape.Arrays << column;
        else
            shape.Stored << column;
    }
    query.Close();

    // Assigning replaces the first statement's text instead of appending to it as << did, and NAME
    // is bound again for the new statement.
    query.SQL() = QStringList{
        QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                       "WHERE C.RDB$RELATION_NAME = :NAME AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                       "ORDER BY S.RDB$FIELD_POSITION")};
    query.Params().ParamByName(QStringLiteral("NAME")).SetValue(rawName);
    query.Open();
    // A table without a primary key yields no rows and leaves PrimaryKey empty; segments arrive in
    // key order by their position.
    for (; !query.Eof(); query.Next())
        shape.PrimaryKey << trimmedName(query.Fields(0));
    query.Close();
    return shape;
}

QString firstTableKeepingArrays(TFbConnection& connection)
{
    TFbQuery query(connection);
    // Skips system tables (a non-zero flag) and views (those with view BLR); FIRST 1 with ORDER BY
    // gives the alphabetically first such table, and no row leaves the returned name empty.
    query.SQL() << QStringLiteral("SELECT FIRST 1 RF.RDB$RELATION_NAME FROM RDB$RELATION_FIELDS RF "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                  "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                  "WHERE COALESCE(F.RDB$DIMENSIONS, 0) > 0 AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
                                  "AND R.RDB$VIEW_BLR IS NULL ORDER BY RF.RDB$RELATION_NAME");
    query.Open();
    QString table;
    if (!query.Eof())
        table = trimmedName(query.Fields(0));
    query.Close();
    return table;
}

} // namespace recodex
