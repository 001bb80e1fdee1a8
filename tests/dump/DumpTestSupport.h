// What the dump tests share: dumping into lines, filling ARRAY columns (no
// SQL statement can: only the client's array slice calls), and comparing two
// databases row by row and value by value through the API, never through
// text.
#pragma once

#include "db/FbQuery.h"
#include "dump/FbDump.h"
#include "dump/SqlNames.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <QLibrary>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Failures show texts as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// A string list prints as one string with '|' between its lines, so a failed comparison of dump
// lines stays on one output line.
inline void PrintTo(const QStringList& lines, std::ostream* os) { *os << '"' << lines.join(u'|').toStdString() << '"'; }
QT_END_NAMESPACE

namespace recodex::testing {

// A dump on the connection with the header switched off, so lines compare whole.
inline QStringList dumpLines(TFbConnection& db, const std::function<void(TFbDump&)>& setUp = {})
{
    TFbDump dump(&db);
    dump.Options().SetGenerateHeader(false);
    if (setUp)
        setUp(dump);
    // Backup fills the dump's list of SQL lines, and SQL() returns that list after the backup.
    dump.Backup();
    return dump.SQL();
}

// Writes values into the ARRAY column of the rows that `where` selects,
// through isc_array_put_slice, and commits.
inline void putIntegerArray(TFbConnection& db, const char* table, const char* column, const QString& where,
                            std::vector<ISC_LONG> values)
{
    // The three client calls are looked up at run time in the library at clientLibraryPath(). If
    // any lookup fails, the ASSERT returns from this void function before anything is written.
    QLibrary library(clientLibraryPath());
    auto lookup = reinterpret_cast<decltype(&isc_array_lookup_bounds)>(library.resolve("isc_array_lookup_bounds"));
    auto put = reinterpret_cast<decltype(&isc_array_put_slice)>(library.resolve("isc_array_put_slice"));
    auto execute = reinterpret_cast<decltype(&isc_dsql_execute_immediate)>(
        library.resolve("isc_dsql_execute_immediate"));
    ASSERT_TRUE(lookup && put && execute) << library.errorString().toStdString();
    db.CheckConnected();
    // The array is created and bound to the row in one transaction, the connection's default one.
    // The put makes the array, the UPDATE stores its id in the row, and the Commit at the end ends
    // that transaction.
    if (!db.InTransaction())
        db.StartTransaction();
    isc_tr_handle* transaction = db.DefaultTransaction().Handle();
    ISC_STATUS_ARRAY status = {};
    ISC_ARRAY_DESC desc = {};
    // The lookup fills desc with the element type, dimensions and bounds declared for the column.
    // The put then lays out `values` by that descriptor, and the status is checked after each
    // call.
    lookup(status, db.Handle(), transaction, table, column, &desc);
    db.Check(status);
    ISC_QUAD id = {};
    // The length is given in bytes: three values give 3 * sizeof(ISC_LONG).
    ISC_LONG length = static_cast<ISC_LONG>(values.size() * sizeof(ISC_LONG));
    // id starts zeroed, so the put creates a new array and writes that array's id back into id.
    put(status, db.Handle(), transaction, &id, &desc, values.data(), &length);
    db.Check(status);

    // XSQLDA holds one sqlvar inline, so a descriptor for a single parameter needs no extra
    // allocation.
    XSQLDA in = {};
    in.version = SQLDA_VERSION1;
    in.sqln = in.sqld = 1;
    short notNull = 0;
    // The `| 1` marks the parameter nullable, and the indicator at 0 says this value is not null.
    in.sqlvar[0].sqltype = SQL_ARRAY | 1;
    in.sqlvar[0].sqllen = sizeof id;
    in.sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    in.sqlvar[0].sqlind = &notNull;
    // The table and column are quoted as raw names, so a stored name such as All "Types" gets its
    // quotes doubled. The `where` text goes into the statement as written.
    const QByteArray sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                               .arg(TFbSQLInfo::QuoteRaw(QString::fromUtf8(table)),
                                    TFbSQLInfo::QuoteRaw(QString::fromUtf8(column)), where)
                               .toUtf8();
    // The 3 is the SQL dialect the statement is prepared in.
    execute(status, db.Handle(), transaction, 0, sql.constData(), 3, &in);
    db.Check(status);
    db.Commit();
}

// Every value of two fields, compared by what the type stores.
inline void expectSameValue(const TFbField& a, const TFbField& b, const QString& where)
{
    // An ASSERT here returns only from this function: a mismatched type or null flag skips the
    // rest of this field, and the caller goes on with the next field.
    ASSERT_EQ(a.DataType(), b.DataType()) << where.toStdString();
    if (a.DataType() == ftArray)
        return; // compared through element expressions
    ASSERT_EQ(a.IsNull(), b.IsNull()) << where.toStdString();
    if (a.IsNull())
        return;
    switch (a.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: EXPECT_EQ(a.AsLargeInt(), b.AsLargeInt()) << where.toStdString(); break;
    case ftFloat:
        // ftFloat also covers scaled integers (NUMERIC and DECIMAL stored as SMALLINT, INTEGER or
        // BIGINT). Those compare by scale and stored integer, so 922337203685477.5807 is never
        // rounded through a double.
        if (a.SqlType() == SQL_SHORT || a.SqlType() == SQL_LONG || a.SqlType() == SQL_INT64) {
            EXPECT_EQ(a.Scale(), b.Scale()) << where.toStdString();
            EXPECT_EQ(a.AsScaledInteger(), b.AsScaledInteger()) << where.toStdString();
        } else {
            // memcmp compares the bit patterns, so -0.0 against 0.0 fails here even though ==
            // holds for them. A FLOAT is compared after widening to double.
            const double x = a.AsFloat(), y = b.AsFloat();
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << where.toStdString() << ": " << a.AsString().toStdString()
                                                        << " came back as " << b.AsString().toStdString();
        }
        break;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // All seven parts are compared, fractions included, so a lost ten-thousandth of a second
        // shows up as a failure.
        const TSQLTimeStamp x = a.AsSQLTimeStamp(), y = b.AsSQLTimeStamp();
        EXPECT_TRUE(x.Year == y.Year && x.Month == y.Month && x.Day == y.Day && x.Hour == y.Hour &&
                    x.Minute == y.Minute && x.Second == y.Second && x.Fraction == y.Fraction)
            << where.toStdString() << ": " << a.AsString().toStdString() << " came back as "
            << b.AsString().toStdString();
        break;
    }
    case ftBoolean: EXPECT_EQ(a.AsBoolean(), b.AsBoolean()) << where.toStdString(); break;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
        // The failure message gives only the two sizes, so a blob of megabytes is never printed.
        EXPECT_TRUE(a.AsBytes() == b.AsBytes())
            << where.toStdString() << ": " << a.AsBytes().size() << " bytes, " << b.AsBytes().size() << " came back";
        break;
    default: {
        // Only the two lengths and the first differing index are reported: "abc" against "abd"
        // differ at 2, and "ab" against "abc" differ at 2, the end of the shorter text.
        const QString x = a.AsString(), y = b.AsString();
        if (x != y) {
            qsizetype at = 0;
            while (at < x.size() && at < y.size() && x[at] == y[at])
                ++at;
            ADD_FAILURE() << where.toStdString() << ": texts of " << x.size() << " and " << y.size()
                          << " characters differ at " << at;
        }
    }
    }
}

// The same rows in the same order with the same values.
inline void expectSameRows(TFbConnection& source, TFbConnection& target, const QString& select)
{
    TFbQuery a(source), b(target);
    a.SQL() << select;
    b.SQL() << select;
    a.Open();
    b.Open();
    ASSERT_EQ(a.FieldCount(), b.FieldCount());
    int row = 0;
    // Both cursors step together, and the loop stops when either one ends. The check after the
    // loop catches the case where only one of them has ended.
    for (; !a.Eof() && !b.Eof(); a.Next(), b.Next()) {
        ++row;
        for (int i = 0; i < a.FieldCount(); ++i)
            expectSameValue(a.Fields(i), b.Fields(i),
                            QStringLiteral("%1, row %2, %3").arg(select).arg(row).arg(a.Fields(i).FieldName()));
    }
    // row counts the rows compared: with 3 rows in the source and 2 in the target, this reports a
    // difference after row 2.
    EXPECT_TRUE(a.Eof() && b.Eof()) << select.toStdString() << ": row counts differ after row " << row;
    a.Close();
    b.Close();
}

} // namespace recodex::testing
