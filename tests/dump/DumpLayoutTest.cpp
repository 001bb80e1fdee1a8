// The script the dump writes, line by line, on real databases: the header,
// table order and quoting, DELETE and INSERT lines, column lists (always for
// queries and around COMPUTED BY columns), ARRAY tables, progress, the ANSI
// stream, and the errors that stop a backup before it writes what it cannot
// carry.
#include "DumpTestSupport.h"

#include "dump/DumpSink.h"

#include <QBuffer>

namespace recodex {
namespace {

using testing::dumpLines;
using testing::TestDatabase;

// CALC (computed column), COLORS (two rows), ITEMS (empty), "lower t" and a view.
class DumpLayout : public ::testing::Test {
protected:
    // Builds one database that every test of the suite shares, once per suite rather than once per
    // test. When the database is not usable it returns with no tables, and each test's SetUp
    // checks the database before using it.
    static void SetUpTestSuite()
    {
        db_ = new TestDatabase();
        if (!db_->ok())
            return;
        // The tables go in first and the rows in a later call. CALC gets only ID and NAME because
        // TWICE is computed from ID. COLORS holds one row whose NAME is NULL, so the expected
        // lines show how NULL is written.
        db_->execute({"CREATE TABLE COLORS (ID INTEGER, NAME VARCHAR(10))", "CREATE TABLE ITEMS (ID INTEGER)",
                      "CREATE TABLE \"lower t\" (A INTEGER, \"b\" VARCHAR(5))",
                      "CREATE TABLE CALC (ID INTEGER, TWICE COMPUTED BY (ID * 2), NAME VARCHAR(5))",
                      "CREATE VIEW V AS SELECT ID FROM COLORS"});
        db_->execute({"INSERT INTO COLORS VALUES (1, 'red')", "INSERT INTO COLORS VALUES (2, NULL)",
                      "INSERT INTO \"lower t\" VALUES (1, 'x')", "INSERT INTO CALC (ID, NAME) VALUES (3, 'c')"});
    }
    // Resets the pointer after deleting it, so a later run of the suite's setup starts from null
    // and not from a freed database.
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    // Each test gets its own connection to the shared database, opened here. The database is
    // checked first, since the connection is taken from it.
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(*db_);
        connection_ = db_->connection();
        connection_->Connect();
    }

    // Shared by all tests of the suite, so no test may change its rows. Tests that need other
    // tables or contents create their own TestDatabase.
    static TestDatabase* db_;
    std::unique_ptr<TFbConnection> connection_;
};

TestDatabase* DumpLayout::db_ = nullptr;

// With the header on, the 19 lines are 7 header lines plus 12 more. Those 12 are two blanks,
// COLORS's blank, DELETE and two INSERTs, ITEMS's blank and DELETE, and four end-marker lines. The
// 4 statements are the two DELETEs and the two INSERTs.
TEST_F(DumpLayout, HeaderThenTablesWithTheirDeleteAndInsertLines)
{
    TFbDump dump(connection_.get());
    dump.Options().SetQuoteNames(true);
    // Table names are separated by semicolons, and the dump follows this order.
    dump.SetTableNames(QStringLiteral("COLORS;ITEMS"));
    dump.Backup();
    const QStringList lines = dump.SQL();
    ASSERT_EQ(lines.size(), 19) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("-- Recodex version: ") + QStringLiteral(RECODEX_VERSION_TEXT));
    EXPECT_EQ(lines[1], QStringLiteral("-- Firebird server version: ") + connection_->ServerVersion());
    EXPECT_EQ(lines[2], QStringLiteral("-- Firebird client version: ") + connection_->ClientVersion());
    EXPECT_TRUE(lines[3].startsWith(u"-- Script date ")) << lines[3].toStdString();
    // The separator line is "-- ", then 70 dashes, then one trailing blank.
    EXPECT_EQ(lines[4], QStringLiteral("-- ") + QString(70, u'-') + u' ');
    EXPECT_EQ(lines[5], u"-- Server: ");
    EXPECT_EQ(lines[6], QStringLiteral("-- Database: ") + db_->path());
    // After the last table the end marker: each table's rows, and the
    // statements of the whole script.
    EXPECT_EQ(lines.mid(7), (QStringList{"", "", "DELETE FROM \"COLORS\";", "INSERT INTO \"COLORS\" VALUES (1, 'red');",
                                         "INSERT INTO \"COLORS\" VALUES (2, NULL);", "", "DELETE FROM \"ITEMS\";", "",
                                         "-- Recodex data end: row counts of 2 tables", "-- \"COLORS\" 2",
                                         "-- \"ITEMS\" 0", "-- Recodex data end: 2 tables, 4 statements"}));
}

// Each flag sets one dump option. An empty tableNames means all tables. An empty query selects
// Backup, and any other query selects BackupQuery.
struct LayoutCase {
    const char* name;
    bool quoteNames, completeInsert, addDrop;
    QString tableNames;
    QString query;
    QStringList expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class DumpLayoutCases : public DumpLayout, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DumpLayoutCases, WritesTheseLines)
{
    const LayoutCase& c = GetParam();
    TFbDump dump(connection_.get());
    // With the header off, the end marker is not written either, so the expected lines end with
    // the last table's last INSERT.
    dump.Options().SetGenerateHeader(false);
    dump.Options().SetQuoteNames(c.quoteNames);
    dump.Options().SetCompleteInsert(c.completeInsert);
    dump.Options().SetAddDrop(c.addDrop);
    dump.SetTableNames(c.tableNames);
    if (c.query.isEmpty())
        dump.Backup();
    else
        dump.BackupQuery(c.query);
    EXPECT_EQ(dump.SQL(), c.expected) << dump.SQL().join(u'\n').toStdString();
}

// In TableNamesInTheirOrder, addDrop is off, so no DELETE lines appear. ITEMS comes first and
// gives only its blank line. COLORS then gives its blank and its two INSERTs, which makes {"", "",
// INSERT, INSERT}.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpLayoutCases,
    ::testing::Values(
        // Views are not dumped; a computed column is left out through a
        // column list; "lower t" comes last in the server's name order and is
        // quoted although QuoteNames is off, never twice.
        LayoutCase{"AllTablesByName",
                   false,
                   false,
                   true,
                   "",
                   "",
                   {"", "DELETE FROM CALC;", "INSERT INTO CALC(ID, NAME) VALUES (3, 'c');", "", "DELETE FROM COLORS;",
                    "INSERT INTO COLORS VALUES (1, 'red');", "INSERT INTO COLORS VALUES (2, NULL);", "",
                    "DELETE FROM ITEMS;", "", "DELETE FROM \"lower t\";", "INSERT INTO \"lower t\" VALUES (1, 'x');"}},
        LayoutCase{"QuoteNamesCompleteInsert",
                   true,
                   true,
                   true,
                   "\"lower t\"",
                   "",
                   {"", "DELETE FROM \"lower t\";", "INSERT INTO \"lower t\"(\"A\", \"b\") VALUES (1, 'x');"}},
        // Listed names keep the list's order; unquoted ones are upper-cased.
        LayoutCase{"TableNamesInTheirOrder",
                   false,
                   false,
                   false,
                   "items, colors",
                   "",
                   {"", "", "INSERT INTO COLORS VALUES (1, 'red');", "INSERT INTO COLORS VALUES (2, NULL);"}},
        // A query writes a column list, and its DELETE line names the whole table.
        LayoutCase{"QueryKeepsColumnListAndWholeTableDelete",
                   false,
                   false,
                   true,
                   "",
                   "SELECT ID FROM COLORS WHERE ID = 2",
                   {"", "DELETE FROM COLORS;", "INSERT INTO COLORS(ID) VALUES (2);"}},
        LayoutCase{"QueryLeavesComputedColumnsOut",
                   true,
                   false,
                   true,
                   "",
                   "SELECT * FROM CALC",
                   {"", "DELETE FROM \"CALC\";", "INSERT INTO \"CALC\"(\"ID\", \"NAME\") VALUES (3, 'c');"}}),
    [](const auto& row) { return std::string(row.param.name); });

// One dump is reused across the failing calls, so each check also shows that an earlier failure
// leaves the dump usable.
TEST_F(DumpLayout, ErrorsOfTheTableListAndTheQuery)
{
    TFbDump dump(connection_.get());
    auto message = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    dump.SetTableNames(QStringLiteral("COLORS;ITEMS"));
    // A query together with two table names fails before anything is written, so the buffer stays
    // empty.
    EXPECT_EQ(message([&] { dump.BackupToStream(buffer, QStringLiteral("SELECT * FROM COLORS")); }),
              u"To execute BackupQuery TableNames must have not more than one table");
    EXPECT_TRUE(buffer.data().isEmpty());
    // A query of blanks and line breaks alone counts as no statement.
    EXPECT_EQ(message([&] { dump.BackupQuery(QStringLiteral("  \r\n")); }), u"No SQL statement provided");
    // No table, or two: after the header, before the table's first line.
    EXPECT_EQ(message([&] { dump.BackupQuery(QStringLiteral("SELECT 1 FROM RDB$DATABASE")); }),
              u"Query must contain one table");
    // The 8 lines are the 7 header lines and the first blank line. The failure comes before any
    // line of the table.
    EXPECT_EQ(dump.SQL().size(), 8);
    EXPECT_EQ(message([&] { dump.BackupQuery(QStringLiteral("SELECT C.ID, I.ID FROM COLORS C, ITEMS I")); }),
              u"Query must contain one table");
    // BackupQuery puts the table list back, also after a failure.
    EXPECT_EQ(dump.TableNames(), u"COLORS;ITEMS");

    // A dump built without a connection fails when Backup is called, not when it is constructed.
    TFbDump unbound;
    EXPECT_EQ(message([&] { unbound.Backup(); }), u"Connection is not defined");
}

// Uses its own database so that the row counts are known. A3 has 3 rows and B200 has 200, and A3
// comes first by name.
TEST_F(DumpLayout, ProgressPerRowWithTableNumberAndCount)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    db.execute({"CREATE TABLE A3 (ID INTEGER)", "CREATE TABLE B200 (ID INTEGER)"});
    db.execute({"INSERT INTO A3 VALUES (1)", "INSERT INTO A3 VALUES (2)", "INSERT INTO A3 VALUES (3)",
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200) DO BEGIN "
                "INSERT INTO B200 VALUES (:I); I = I + 1; END END"});
    auto connection = db.connection();
    TFbDump dump(connection.get());
    QStringList reports;
    // Keeps every report for A3, plus the fourth report overall, which is B200's first. That gives
    // four entries instead of 203. num is the table's place in the run and count is the number of
    // tables. For row 1 of 3 the percent is 1*100/3 = 33, and for row 1 of 200 it is 1*100/200,
    // which integer division makes 0.
    dump.OnBackupProgress = [&](TDataDump& sender, const QString& name, int num, int count, int percent) {
        EXPECT_EQ(&sender, &dump);
        if (name == u"A3" || reports.size() == 3)
            reports << QStringLiteral("%1 %2/%3 %4").arg(name).arg(num).arg(count).arg(percent);
    };
    dump.Backup();
    EXPECT_EQ(reports, (QStringList{"A3 1/2 33", "A3 1/2 66", "A3 1/2 100", "B200 2/2 0"}));
}

// An empty database still gives the 7 header lines, two blanks and the marker. It counts 0 tables
// and 0 statements.
TEST_F(DumpLayout, DatabaseWithoutTablesIsTheHeaderAndTheEndMarkerOnly)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    auto connection = db.connection();
    TFbDump dump(connection.get());
    dump.Backup();
    EXPECT_EQ(dump.SQL().mid(7), (QStringList{"", "", "-- Recodex data end: row counts of 0 tables",
                                              "-- Recodex data end: 0 tables, 0 statements"}));
    // With the header off there is nothing at all, so the end marker goes with the header.
    dump.Options().SetGenerateHeader(false);
    dump.Backup();
    EXPECT_TRUE(dump.SQL().isEmpty());
}

// é is written as the single byte E9, lines end in CR LF, and no byte-order mark comes first.
TEST_F(DumpLayout, StreamHoldsAnsiBytesWithCrLfAndNoMarkAndLeavesTheListEmpty)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    db.execute({"CREATE TABLE T (S VARCHAR(10))"});
    db.execute({QStringLiteral("INSERT INTO T VALUES ('caf\u00e9')")});
    auto connection = db.connection();
    TFbDump dump(connection.get());
    dump.Options().SetGenerateHeader(false);
    dump.Backup(); // fills the list, which the stream backup empties
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    dump.BackupToStream(buffer);
    EXPECT_EQ(buffer.data(), QByteArray("\r\nDELETE FROM T;\r\nINSERT INTO T VALUES ('caf\xE9');\r\n"));
    EXPECT_TRUE(dump.SQL().isEmpty());
}

// Ł (U+0141) has no byte in code page 1252. The message names the table, the column, the row, the
// character, and the form that can hold it.
TEST_F(DumpLayout, CharacterTheAnsiCodePageCannotHoldStopsTheBackupNamingIt)
{
    TestDatabase db(QStringLiteral("UTF8"));
    RECODEX_REQUIRE_DATABASE(db);
    db.execute({"CREATE TABLE T (ID INTEGER, S VARCHAR(10))"}, QStringLiteral("UTF8"), true);
    // Row 1 is plain text, so the test also shows what the stream keeps before the failing row.
    db.execute({"INSERT INTO T VALUES (1, 'ok')", QStringLiteral("INSERT INTO T VALUES (2, '\u0141\u00f3d\u017a')")},
               QStringLiteral("UTF8"), true);
    auto connection = db.connection(QStringLiteral("UTF8"), true);
    TFbDump dump(connection.get());
    dump.Options().SetGenerateHeader(false);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        dump.BackupToStream(buffer);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table T, column S, row 2: the character \"\u0141\" (U+0141) cannot be "
                                              "written in the ANSI code page 1252; \"remove null\" writes the script "
                                              "as UTF-8, which holds every character; the backup stops before "
                                              "writing this row"));
    }
    // The lines before the row are there; nothing of the row is.
    EXPECT_EQ(buffer.data(), QByteArray("\r\nDELETE FROM T;\r\nINSERT INTO T VALUES (1, 'ok');\r\n"));
}

// AAA comes before ARR by name, yet the buffer stays empty. So every table is checked before the
// first one is written, not table by table.
TEST_F(DumpLayout, ArrayTableWithoutPrimaryKeyIsRefusedBeforeAnythingIsWritten)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    db.execute({"CREATE TABLE AAA (ID INTEGER)", "CREATE TABLE ARR (ID INTEGER, A INTEGER[2])"});
    db.execute({"INSERT INTO AAA VALUES (1)", "INSERT INTO ARR (ID) VALUES (1)"});
    auto connection = db.connection();
    TFbDump dump(connection.get());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        dump.BackupToStream(buffer);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(u"Table ARR has the ARRAY column \"A\" but no primary key"))
            << e.message().toStdString();
    }
    EXPECT_TRUE(buffer.data().isEmpty());
}

// The primary key is declared as (K2, K1), out of column order. The expected line shows MATCHING
// following the key's order while the column list follows the table's. The ARRAY column A is left
// out of the list, and no DELETE line comes before the UPDATE OR INSERT.
TEST_F(DumpLayout, ArrayTableIsUpdatedInPlaceByItsKeyWithoutDelete)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    db.execute({"CREATE TABLE ARR (K1 INTEGER NOT NULL, K2 VARCHAR(3) NOT NULL, A INTEGER[3], NAME VARCHAR(10), "
                "PRIMARY KEY (K2, K1))"});
    db.execute({"INSERT INTO ARR (K1, K2, NAME) VALUES (1, 'x', 'one')"});
    auto connection = db.connection();
    EXPECT_EQ(dumpLines(*connection),
              (QStringList{"", "UPDATE OR INSERT INTO ARR(K1, K2, NAME) VALUES (1, 'x', 'one') MATCHING (K2, K1);"}));
    TFbDump dump(connection.get());
    try {
        // A query on an ARRAY table must select every key column, because the written line matches
        // rows by the key. Leaving out K2 fails with that column named.
        dump.BackupQuery(QStringLiteral("SELECT K1, NAME FROM ARR"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().endsWith(u"the query must select the key column \"K2\"")) << e.message().toStdString();
    }
}

} // namespace
} // namespace recodex
