// Input parameters: where the scanner finds ":name" references and where it
// must not, and values of every kind bound through the query and read back
// from a real database.
#include "common/Error.h"
#include "db/FbQuery.h"
#include "db/Params.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

using namespace recodex;
using recodex::testing::TestDatabase;

namespace {

// --- The scanner --------------------------------------------------------------

struct ScanCase {
    // Used as the test name by the instantiation's name generator.
    const char* name;
    const char* text;
    const char* prepared; // nullptr: the text unchanged
    // Collected names in order of appearance, one per reference, with duplicates and letter case
    // kept as written.
    QStringList names;
};

class Scanner : public ::testing::TestWithParam<ScanCase> {};

// replaceParameterReferences turns each reference outside literals, quoted identifiers, comments
// and PSQL bodies into a "?" marker and appends its name to the list passed in, which starts empty
// here.
TEST_P(Scanner, ReplacesReferencesOutsideLiteralsCommentsAndModules)
{
    const ScanCase& c = GetParam();
    QStringList names;
    const QString text = QString::fromUtf8(c.text);
    // A null prepared field means the output must equal the input exactly.
    EXPECT_EQ(replaceParameterReferences(text, names), c.prepared ? QString::fromUtf8(c.prepared) : text);
    EXPECT_EQ(names, c.names);
}

// The cases cover quoted and q-strings, with bracket pairs closing on their partner and other
// characters on themselves, as well as doubled quotes, both comment styles, and a name right after
// a literal. They also cover an unclosed literal that hides the rest, a colon with no name as in
// an array slice, and procedure and EXECUTE BLOCK bodies, where :R and :V stay untouched even
// after a leading comment and a line break.
INSTANTIATE_TEST_SUITE_P(
    Params, Scanner,
    ::testing::Values(
        ScanCase{"plain", "UPDATE T SET A = :a WHERE ID = :id_1", "UPDATE T SET A = ? WHERE ID = ?", {"a", "id_1"}},
        ScanCase{"repeated_name_is_a_marker_each_time", "SELECT :x, :X FROM T", "SELECT ?, ? FROM T", {"x", "X"}},
        ScanCase{"in_string_literal",
                 "SELECT ':a', 'it'':s :b' FROM T WHERE X = :x",
                 "SELECT ':a', 'it'':s :b' FROM T WHERE X = ?",
                 {"x"}},
        ScanCase{"in_q_string",
                 "SELECT q'{:a'}', Q'!:b!' FROM T WHERE X = :x",
                 "SELECT q'{:a'}', Q'!:b!' FROM T WHERE X = ?",
                 {"x"}},
        ScanCase{"in_q_string_every_delimiter_pair",
                 "SELECT q'(:a')', q'[:b']', q'<:c'>', q'x:d'x', q' :e ' FROM T WHERE X = :x",
                 "SELECT q'(:a')', q'[:b']', q'<:c'>', q'x:d'x', q' :e ' FROM T WHERE X = ?",
                 {"x"}},
        ScanCase{"name_after_a_literal_and_a_keyword_name",
                 "SELECT 'a':b, :first FROM T",
                 "SELECT 'a'?, ? FROM T",
                 {"b", "first"}},
        ScanCase{"in_quoted_identifier",
                 "SELECT \"c:a\", \"d\"\":b\" FROM T WHERE X = :x",
                 "SELECT \"c:a\", \"d\"\":b\" FROM T WHERE X = ?",
                 {"x"}},
        ScanCase{
            "in_line_comment", "SELECT 1 -- :a\r\nFROM T WHERE X = :x", "SELECT 1 -- :a\r\nFROM T WHERE X = ?", {"x"}},
        ScanCase{"in_block_comment",
                 "SELECT /* :a\n:b */ 1 FROM T WHERE X = :x",
                 "SELECT /* :a\n:b */ 1 FROM T WHERE X = ?",
                 {"x"}},
        ScanCase{"dump_insert_with_times", "INSERT INTO T VALUES (1, '12:30:00', '-- :x /*')", nullptr, {}},
        ScanCase{"unclosed_literal_hides_the_rest", "SELECT 'abc :x", nullptr, {}},
        ScanCase{"colon_without_name", "SELECT A[1:2] FROM T", nullptr, {}},
        ScanCase{"procedure_body_variables",
                 "CREATE OR ALTER PROCEDURE P RETURNS (R INT) AS BEGIN "
                 "SELECT 1 FROM RDB$DATABASE INTO :R; SUSPEND; END",
                 nullptr,
                 {}},
        ScanCase{
            "execute_block_variables", "/* lead */ EXECUTE\n BLOCK AS DECLARE V INT; BEGIN V = :V; END", nullptr, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& row) { return std::string(row.param.name); });

// Rebuild matches names without regard to case: "A" finds "a", and "B" merges into "b".
TEST(ParamList, RebuildKeepsValuesOfNamesStillReferencedAndOneEntryPerName)
{
    TParams params;
    params.Rebuild({"a", "b"});
    params.ParamByName("A").SetValue(5);
    // After this rebuild there are two entries ordered by first appearance, b then a, and a keeps
    // the value 5 set before.
    params.Rebuild({"b", "a", "B"});
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params[0].Name(), "b");
    EXPECT_EQ(params[1].Value(), QVariant(5));
    // A name not in the list throws Error instead of creating a new parameter.
    EXPECT_THROW(params.ParamByName("c"), Error);
}

// --- Values through the engine ------------------------------------------------

struct ValueCase {
    const char* name;
    const char* column;
    QVariant value;
    // A null QString means SQL NULL; the test uses isNull to tell it apart from empty text.
    QString expected; // AsString of the stored value; null: SQL NULL
};

// One table V has a column per type; each case writes its own row and reads back one column.
class BoundValues : public ::testing::TestWithParam<ValueCase> {
protected:
    static void SetUpTestSuite()
    {
        database_ = new TestDatabase();
        if (!database_->ok())
            return;
        database_->execute(
            {QStringLiteral("CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, I INTEGER, BI BIGINT,"
                            " N NUMERIC(18,4), N9 NUMERIC(9,2), D DOUBLE PRECISION, S VARCHAR(40), DT DATE, TM TIME,"
                            " TS TIMESTAMP, B BOOLEAN, MT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY,"
                            " O VARCHAR(8) CHARACTER SET OCTETS)")});
    }
    static void TearDownTestSuite()
    {
        delete database_;
        database_ = nullptr;
    }
    static TestDatabase* database_;
    // Static counter that gives each case a distinct primary key, since all cases insert into the
    // same table.
    static int nextId_;
};

TestDatabase* BoundValues::database_ = nullptr;
int BoundValues::nextId_ = 0;

TEST_P(BoundValues, ReadBackAsStored)
{
    RECODEX_REQUIRE_DATABASE(*database_);
    const ValueCase& c = GetParam();
    const QString column = QString::fromLatin1(c.column);
    auto connection = database_->connection();
    connection->Connect();
    // Pre-increment makes the first ID 1, and no two cases share an ID within one suite run.
    const int id = ++nextId_;

    TFbQuery insert(*connection);
    // Assigning SQL fills Params, as the count check right after shows: :id and :value give 2.
    insert.SQL() = {QStringLiteral("INSERT INTO V (ID, %1) VALUES (:id, :value)").arg(column)};
    ASSERT_EQ(insert.Params().Count(), 2);
    insert.Params().ParamByName(QStringLiteral("id")).SetValue(id);
    // The QVariant kind need not match the column. For example, text "42" goes into INTEGER, and
    // int 7 into NUMERIC(18,4) reads back as "7.0000".
    insert.Params().ParamByName(QStringLiteral("value")).SetValue(c.value);
    insert.ExecSQL();
    // A single-row INSERT must report exactly one affected row.
    EXPECT_EQ(insert.RowsAffected(), 1);

    // Read through a bound cursor as well.
    TFbQuery select(*connection);
    // The SELECT also binds :id, so parameters are exercised on a cursor, not only on ExecSQL.
    select.SQL() = {QStringLiteral("SELECT %1 FROM V WHERE ID = :id").arg(column)};
    select.Params().ParamByName(QStringLiteral("id")).SetValue(id);
    select.Open();
    ASSERT_FALSE(select.Eof());
    EXPECT_EQ(select.Fields(0).IsNull(), c.expected.isNull());
    EXPECT_EQ(select.Fields(0).AsString(), c.expected);
}

// 9 characters repeated 5000 times gives 45000 characters, with accented letters throughout.
const QString kLongText = QString(QStringLiteral("déjà vu: ")).repeated(5000); // several segments
// Explicit length 7 keeps the bytes after the leading zero; the colon and quote check that bound
// bytes are never scanned as SQL text.
const QByteArray kBinary("\x00\x01\xFF\xFE:x'", 7);

// 9007199254740993 is 2^53 + 1, which no double holds exactly, so the case fails if the binding
// goes through double. TIME renders four fraction digits, so 123 ms shows as ".1230". A QVariant
// typed QString but null still binds NULL.
INSTANTIATE_TEST_SUITE_P(
    Params, BoundValues,
    ::testing::Values(ValueCase{"smallint_from_int", "SI", QVariant(-123), "-123"},
                      ValueCase{"integer_from_text", "I", QVariant(QStringLiteral("42")), "42"},
                      ValueCase{"bigint_beyond_double", "BI", QVariant(qint64(9007199254740993LL)), "9007199254740993"},
                      ValueCase{"numeric_from_decimal_text_exactly", "N",
                                QVariant(QStringLiteral("12345678901234.5678")), "12345678901234.5678"},
                      ValueCase{"numeric_from_integer", "N", QVariant(7), "7.0000"},
                      ValueCase{"numeric_from_double", "N", QVariant(1.25), "1.2500"},
                      ValueCase{"small_numeric_negative_fraction", "N9", QVariant(QStringLiteral("-0.05")), "-0.05"},
                      ValueCase{"double", "D", QVariant(0.1), "0.1"},
                      ValueCase{"text_in_connection_encoding", "S", QVariant(QStringLiteral("Grüße: 'à' \"é\"")),
                                QStringLiteral("Grüße: 'à' \"é\"")},
                      ValueCase{"date", "DT", QVariant(QDate(2024, 2, 29)), "2024-02-29"},
                      ValueCase{"time_with_milliseconds", "TM", QVariant(QTime(23, 59, 58, 123)), "23:59:58.1230"},
                      ValueCase{"timestamp", "TS", QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0, 1), Qt::UTC)),
                                "1900-01-01 00:00:01"},
                      ValueCase{"date_from_text", "DT", QVariant(QStringLiteral("2001-12-31")), "2001-12-31"},
                      ValueCase{"boolean_true", "B", QVariant(true), "True"},
                      ValueCase{"boolean_false", "B", QVariant(false), "False"},
                      ValueCase{"text_blob_of_many_segments", "MT", QVariant(kLongText), kLongText},
                      ValueCase{"binary_blob_keeps_every_byte", "BB", QVariant(kBinary), QString::fromLatin1(kBinary)},
                      ValueCase{"octets_keep_every_byte", "O", QVariant(kBinary), QString::fromLatin1(kBinary)},
                      ValueCase{"null_integer", "I", QVariant(), QString()},
                      ValueCase{"null_text", "S", QVariant(QMetaType(QMetaType::QString)), QString()},
                      ValueCase{"null_blob", "MT", QVariant(), QString()}),
    [](const ::testing::TestParamInfo<ValueCase>& row) { return std::string(row.param.name); });

// Unlike the suites above, each test gets a fresh database with an empty table T and a connected
// connection.
class ParamQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(database_);
        database_.execute({QStringLiteral("CREATE TABLE T (ID INTEGER, S VARCHAR(20))")});
        connection_ = database_.connection();
        connection_->Connect();
    }
    TestDatabase database_;
    std::unique_ptr<TFbConnection> connection_;
};

// The scanner reports :n and :N separately, but the query merges them into one parameter. One
// value fills both places, and S stores 17 as text.
TEST_F(ParamQuery, RepeatedNameIsOneParameterBoundAtEveryPlace)
{
    TFbQuery query(*connection_);
    query.SQL() = {QStringLiteral("INSERT INTO T (ID, S) VALUES (:n, :N)")};
    ASSERT_EQ(query.Params().Count(), 1);
    query.Params()[0].SetValue(17);
    query.ExecSQL();
    EXPECT_EQ(recodex::testing::column(*connection_, QStringLiteral("SELECT ID || '/' || S FROM T")),
              QStringList{"17/17"});
}

// The same query object runs three times, with only the bound value changed between runs.
TEST_F(ParamQuery, SameTextRunsAgainWithNewValues)
{
    TFbQuery query(*connection_);
    query.SQL() = {QStringLiteral("INSERT INTO T (ID) VALUES (:id)")};
    for (int id : {1, 2, 3}) {
        query.Params().ParamByName(QStringLiteral("id")).SetValue(id);
        query.ExecSQL();
    }
    EXPECT_EQ(recodex::testing::column(*connection_, QStringLiteral("SELECT ID FROM T ORDER BY ID")),
              (QStringList{"1", "2", "3"}));
}

// Two SQL lines are joined into one statement; the column alias and the literal come back with
// their colons intact.
TEST_F(ParamQuery, ColonsInLiteralsIdentifiersAndCommentsReachTheServerAsWritten)
{
    TFbQuery query(*connection_);
    query.SQL() = {QStringLiteral("SELECT ':a' AS \"X:b\" -- :c"), QStringLiteral("FROM /* :d */ RDB$DATABASE")};
    EXPECT_EQ(query.Params().Count(), 0);
    query.Open();
    EXPECT_EQ(query.Fields(0).FieldName(), "X:b");
    EXPECT_EQ(query.Fields(0).AsString(), ":a");
}

TEST_F(ParamQuery, WithParamCheckOffTheReferenceGoesToTheServer)
{
    TFbQuery query(*connection_);
    // With the check off, SQL is not scanned, so :id reaches the server as written.
    query.SetParamCheck(false);
    query.SQL() = {QStringLiteral("INSERT INTO T (ID) VALUES (:id)")};
    // Plain DSQL has no named parameters: the engine rejects the text.
    EXPECT_THROW(query.ExecSQL(), Error);
    // The colon inside the literal is stored as written, since nothing is replaced.
    query.SQL() = {QStringLiteral("INSERT INTO T (ID, S) VALUES (1, ':id')")};
    query.ExecSQL();
    EXPECT_EQ(recodex::testing::column(*connection_, QStringLiteral("SELECT S FROM T")), QStringList{":id"});
}

// A parameter that is never set binds NULL; COALESCE turns it into the visible text 'null' for the
// comparison.
TEST_F(ParamQuery, UnsetParameterBindsNull)
{
    TFbQuery query(*connection_);
    query.SQL() = {QStringLiteral("INSERT INTO T (ID, S) VALUES (1, :s)")};
    query.ExecSQL();
    EXPECT_EQ(recodex::testing::column(*connection_, QStringLiteral("SELECT COALESCE(S, 'null') FROM T")),
              QStringList{"null"});
}

} // namespace
