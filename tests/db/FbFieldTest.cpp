// Every column type written by SQL and read back through TFbQuery: the field
// kind, the text, and the typed value at full precision.
#include "db/FbQuery.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace recodex;
using recodex::testing::TestDatabase;

namespace {

struct ColumnCase {
    // Also the test name, via PrintTo and the instantiation's name generator, so it must be a
    // unique SQL identifier made only of letters, digits and underscores, since it is pasted
    // unquoted into CREATE TABLE, INSERT and SELECT text.
    const char* name;  // also the table name
    const char* type;  // column type in CREATE TABLE
    const char* value; // SQL expression inserted
    // Compared with DataType() of the single field read back.
    TFieldType kind;
    QString text;                               // AsString
    // May be nullptr; the test then checks only the kind and AsString.
    std::function<void(const TFbField&)> typed; // checks of the typed accessors
};

// Makes gtest print the case name instead of the raw bytes of the struct when a case fails.
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

// Each entry gets its own one-column table holding exactly one row, built in SetUpTestSuite, and
// one test instance reading that row.
const ColumnCase kColumns[] = {
    {"smallint_negative", "SMALLINT", "-5", ftSmallint, "-5", [](const TFbField& f) { EXPECT_EQ(f.AsInteger(), -5); }},
    {"integer_max", "INTEGER", "2147483647", ftInteger, "2147483647",
     [](const TFbField& f) { EXPECT_EQ(f.AsInteger(), 2147483647); }},
    {"bigint_min", "BIGINT", "-9223372036854775808", ftLargeint, "-9223372036854775808",
     [](const TFbField& f) {
         // The BIGINT minimum fits only the 64-bit accessor; AsInteger must throw Error rather
         // than truncate it to 32 bits.
         EXPECT_EQ(f.AsLargeInt(), std::numeric_limits<qint64>::min());
         EXPECT_THROW(f.AsInteger(), Error);
     }},
    {"numeric_18_4", "NUMERIC(18,4)", "12345678901234.5678", ftFloat, "12345678901234.5678",
     [](const TFbField& f) {
         // The value is held as 123456789012345678 with scale 4, i.e. 123456789012345678 / 10^4.
         // EXPECT_DOUBLE_EQ allows a few ULPs because a double cannot carry all 18 digits.
         EXPECT_EQ(f.AsScaledInteger(), 123456789012345678LL);
         EXPECT_EQ(f.Scale(), 4);
         EXPECT_DOUBLE_EQ(f.AsFloat(), 12345678901234.5678);
     }},
    {"numeric_small_negative", "NUMERIC(9,2)", "-0.05", ftFloat, "-0.05",
     [](const TFbField& f) {
         // -0.05 at scale 2 is -5; the sign must survive even though the integer part is zero.
         EXPECT_EQ(f.AsScaledInteger(), -5);
         EXPECT_DOUBLE_EQ(f.AsFloat(), -0.05);
     }},
    {"decimal_on_smallint", "DECIMAL(4,1)", "123.4", ftFloat, "123.4",
     [](const TFbField& f) { EXPECT_EQ(f.AsScaledInteger(), 1234); }},
    {"double_third", "DOUBLE PRECISION", "1e0/3", ftFloat, "0.3333333333333333",
     [](const TFbField& f) { EXPECT_EQ(f.AsFloat(), 1.0 / 3); }},
    {"float_tenth", "FLOAT", "0.1", ftFloat, "0.1",
     [](const TFbField& f) { EXPECT_EQ(f.AsFloat(), static_cast<double>(0.1f)); }},
    {"date_year_99", "DATE", "'0099-01-01'", ftDate, "0099-01-01",
     [](const TFbField& f) { EXPECT_EQ(f.AsDate(), QDate(99, 1, 1)); }},
    {"date_leap_day", "DATE", "'2020-02-29'", ftDate, "2020-02-29",
     [](const TFbField& f) { EXPECT_EQ(f.AsDate(), QDate(2020, 2, 29)); }},
    {"time_ten_thousandths", "TIME", "'23:59:59.9999'", ftTime, "23:59:59.9999",
     [](const TFbField& f) {
         // TIME holds ten-thousandths of a second: .9999 gives Fraction 9999. AsTime must yield
         // 999 ms, cut down rather than rounded up, which would roll over into the next second.
         const TSQLTimeStamp ts = f.AsSQLTimeStamp();
         EXPECT_EQ(ts.Hour, 23);
         EXPECT_EQ(ts.Second, 59);
         EXPECT_EQ(ts.Fraction, 9999);
         EXPECT_EQ(f.AsTime(), QTime(23, 59, 59, 999));
     }},
    {"timestamp_fraction", "TIMESTAMP", "'2020-01-02 03:04:05.6789'", ftDateTime, "2020-01-02 03:04:05.6789",
     [](const TFbField& f) {
         // .6789 is Fraction 6789 and becomes 678 ms in the QDateTime, which is expected in UTC.
         const TSQLTimeStamp ts = f.AsSQLTimeStamp();
         EXPECT_EQ(ts.Year, 2020);
         EXPECT_EQ(ts.Day, 2);
         EXPECT_EQ(ts.Fraction, 6789);
         EXPECT_EQ(f.AsDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
     }},
    {"timestamp_midnight", "TIMESTAMP", "'1858-11-17 00:00:00'", ftDateTime, "1858-11-17 00:00:00",
     [](const TFbField& f) { EXPECT_EQ(f.AsDate(), QDate(1858, 11, 17)); }},
    {"boolean_true", "BOOLEAN", "TRUE", ftBoolean, "True", [](const TFbField& f) { EXPECT_TRUE(f.AsBoolean()); }},
    {"boolean_false", "BOOLEAN", "FALSE", ftBoolean, "False", [](const TFbField& f) { EXPECT_FALSE(f.AsBoolean()); }},
    {"char_trailing_blanks_removed", "CHAR(10)", "'abc'", ftFixedChar, "abc",
     [](const TFbField& f) { EXPECT_EQ(f.AsBytes(), QByteArray("abc")); }},
    {"char_leading_blanks_kept", "CHAR(6)", "'  x'", ftFixedChar, "  x", nullptr},
    {"varchar_trailing_blanks_kept", "VARCHAR(10)", "'abc  '", ftString, "abc  ", nullptr},
    {"varchar_empty_not_null", "VARCHAR(10)", "''", ftString, "", [](const TFbField& f) { EXPECT_FALSE(f.IsNull()); }},
    {"varchar_nul_byte_kept", "VARCHAR(10)", "'a' || ASCII_CHAR(0) || 'b'", ftString, QString::fromUtf16(u"a\0b", 3),
     [](const TFbField& f) { EXPECT_EQ(f.AsBytes(), QByteArray("a\0b", 3)); }},
    {"char_nul_byte_kept", "CHAR(4)", "'a' || ASCII_CHAR(0) || 'b'", ftFixedChar, QString::fromUtf16(u"a\0b", 3),
     nullptr},
    {"varchar_quote", "VARCHAR(10)", "'it''s'", ftString, "it's", nullptr},
    {"char_octets", "CHAR(3) CHARACTER SET OCTETS", "x'00FF41'", ftBytes,
     QString::fromLatin1("\0\xFF"
                         "A",
                         3),
     [](const TFbField& f) {
         // OCTETS text is compared byte for byte; the expected AsString maps each byte to one
         // Latin-1 character, so 00, FF and 41 come back as three characters.
         EXPECT_EQ(f.AsBytes(), QByteArray("\0\xFF"
                                           "A",
                                           3));
     }},
    {"char_octets_zero_padding_kept", "CHAR(3) CHARACTER SET OCTETS", "x'41'", ftBytes, QString::fromLatin1("A\0\0", 3),
     [](const TFbField& f) { EXPECT_EQ(f.AsBytes(), QByteArray("A\0\0", 3)); }},
    {"varchar_octets", "VARCHAR(8) CHARACTER SET OCTETS", "x'0001FE'", ftVarBytes, QString::fromLatin1("\0\x01\xFE", 3),
     [](const TFbField& f) { EXPECT_EQ(f.AsBytes(), QByteArray("\0\x01\xFE", 3)); }},
    {"text_blob_nul_and_line_break", "BLOB SUB_TYPE TEXT",
     "'x' || ASCII_CHAR(0) || '''' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'b'", ftMemo,
     QString::fromUtf16(u"x\0'\r\nb", 6), nullptr},
    {"binary_blob", "BLOB SUB_TYPE 0", "x'00FF7F80'", ftBlob, QString::fromLatin1("\0\xFF\x7F\x80", 4),
     [](const TFbField& f) { EXPECT_EQ(f.AsBytes(), QByteArray("\0\xFF\x7F\x80", 4)); }},
    {"text_blob_many_segments", "BLOB SUB_TYPE TEXT",
     "CAST(RPAD('', 30000, 'x') AS BLOB SUB_TYPE TEXT) || RPAD('', 30000, 'y') || RPAD('', 30000, 'z')", ftMemo,
     QString(30000, u'x') + QString(30000, u'y') + QString(30000, u'z'), nullptr},
    {"integer_null", "INTEGER", "NULL", ftInteger, "",
     [](const TFbField& f) {
         // A NULL INTEGER reads as 0 through AsInteger instead of throwing.
         EXPECT_TRUE(f.IsNull());
         EXPECT_EQ(f.AsInteger(), 0);
     }},
    {"text_blob_null", "BLOB SUB_TYPE TEXT", "NULL", ftMemo, "", [](const TFbField& f) { EXPECT_TRUE(f.IsNull()); }},
    {"array_null", "INTEGER[3]", "NULL", ftArray, "", [](const TFbField& f) { EXPECT_TRUE(f.IsNull()); }},
};

// All cases share one database, created once per suite rather than per test.
class ColumnTypes : public ::testing::TestWithParam<ColumnCase> {
protected:
    // If the database is unusable, setup returns early but keeps database_ set; each test then
    // checks it through RECODEX_REQUIRE_DATABASE before touching it.
    static void SetUpTestSuite()
    {
        database_ = new TestDatabase();
        if (!database_->ok())
            return;
        QStringList statements;
        for (const ColumnCase& c : kColumns) {
            // CREATE is queued before its INSERT so every table exists before its row is written.
            statements << QStringLiteral("CREATE TABLE %1 (V %2)").arg(QLatin1String(c.name), QLatin1String(c.type));
            statements
                << QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QLatin1String(c.name), QLatin1String(c.value));
        }
        // All statements for every case run in one batch before any test starts.
        database_->execute(statements);
    }
    static void TearDownTestSuite()
    {
        // Nulling the pointer keeps a later run of the suite from seeing a deleted database.
        delete database_;
        database_ = nullptr;
    }
    static TestDatabase* database_;
};

TestDatabase* ColumnTypes::database_ = nullptr;

TEST_P(ColumnTypes, ReadsBackExactly)
{
    RECODEX_REQUIRE_DATABASE(*database_);
    const ColumnCase& c = GetParam();
    // Each test opens its own connection to the shared database.
    auto db = database_->connection();
    TFbQuery query(*db);
    query.SQL() << QStringLiteral("SELECT V FROM %1").arg(QLatin1String(c.name));
    query.Open();
    // ASSERT stops the test here, so Fields(0) is never read on an empty result.
    ASSERT_FALSE(query.Eof());
    const TFbField& field = query.Fields(0);
    EXPECT_EQ(field.DataType(), c.kind);
    EXPECT_EQ(field.AsString(), c.text);
    // Typed accessor checks run only for cases that provide them.
    if (c.typed)
        c.typed(field);
    // Each table holds one row, so a single Next must reach Eof.
    query.Next();
    EXPECT_TRUE(query.Eof());
}

// Test names come from the case names, which is why they must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Firebird, ColumnTypes, ::testing::ValuesIn(kColumns),
                         [](const ::testing::TestParamInfo<ColumnCase>& row) { return std::string(row.param.name); });

} // namespace
