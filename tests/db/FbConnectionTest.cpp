// The connection against real databases: character sets both ways, errors
// and OnError, transactions and the auto-commit rule, table names, versions,
// creating and dropping, two client libraries loaded at once, and the
// releases a conversion meets (2.5, 3.0 and 5.0) side by side in one process.
#include "db/FbQuery.h"
#include "support/FbTestDatabase.h"
#include "support/FirebirdReleases.h"

#include <ibase.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace recodex;
using recodex::testing::TestDatabase;

namespace {

using recodex::testing::column;

// --- Character sets ---------------------------------------------------------

// Bytes 0xE9 and 0x80 in an ISO8859_1 column: the first is "é" everywhere, the
// second is a C1 control in ISO8859_1 but "€" in code page 1252. A legacy
// connection widens bytes through the ANSI code page (so "€"); a UTF8
// connection gets the server's transliteration (so U+0080).
class CharacterSets : public ::testing::Test {
protected:
    // Every test reads one row whose VARCHAR, CHAR and text BLOB hold the bytes E9 80 (plus "
    // blob" in the BLOB), written through a legacy ISO8859_1 connection.
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(database_);
        database_.execute(
            {QStringLiteral("CREATE TABLE T (ID INTEGER, V VARCHAR(10), C CHAR(3), M BLOB SUB_TYPE TEXT)")});
        // The second argument false makes this a legacy connection, not a Unicode one; that is why
        // "€" goes out as byte 0x80.
        auto legacy = database_.connection(QStringLiteral("ISO8859_1"), false);
        legacy->Connect();
        // The statement goes out in code page 1252, so "€" becomes byte 0x80.
        legacy->ExecuteDirect(QStringLiteral("INSERT INTO T VALUES (1, 'é€', 'é', 'é€ blob')"));
        // The inserting connection is closed so that each test reads the row over a connection of
        // its own.
        legacy->Disconnect();
    }
    TestDatabase database_;
};

TEST_F(CharacterSets, LegacyConnectionWidensBytesThroughTheAnsiCodePage)
{
    auto db = database_.connection(QStringLiteral("ISO8859_1"), false);
    TFbQuery query(*db);
    // The OCTETS cast hands back the stored bytes untouched, so column 1 shows what the INSERT
    // really wrote.
    query.SQL() << QStringLiteral("SELECT V, CAST(V AS VARCHAR(10) CHARACTER SET OCTETS), C, M FROM T WHERE V = 'é€'");
    query.Open();
    ASSERT_FALSE(query.Eof()) << "the statement's literal must go out in code page 1252 too";
    // A legacy connection reports narrow types: ftString, ftFixedChar and ftMemo. The Unicode test
    // below expects ftWideString and ftWideMemo for the same columns.
    EXPECT_EQ(query.Fields(0).DataType(), ftString);
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("é€"));
    // E9 80 proves both the INSERT and this statement's literal went out in code page 1252.
    EXPECT_EQ(query.Fields(1).AsBytes(), QByteArray("\xE9\x80"));
    EXPECT_EQ(query.Fields(2).DataType(), ftFixedChar);
    // The CHAR(3) value comes back as "é" alone, without the two padding blanks.
    EXPECT_EQ(query.Fields(2).AsString(), QStringLiteral("é"));
    EXPECT_EQ(query.Fields(3).DataType(), ftMemo);
    EXPECT_EQ(query.Fields(3).AsString(), QStringLiteral("é€ blob"));
}

TEST_F(CharacterSets, Utf8ConnectionReadsTheSameRowsAsUnicode)
{
    auto db = database_.connection(QStringLiteral("UTF8"), true);
    TFbQuery query(*db);
    // The literal joins "é" to a raw ISO8859_1 byte 0x80, so it matches the stored bytes however
    // "€" would be encoded over UTF8.
    query.SQL() << QStringLiteral("SELECT V, C, M FROM T WHERE V = 'é' || _ISO8859_1 x'80'");
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.Fields(0).DataType(), ftWideString);
    // Through the server's transliteration, byte 0x80 becomes U+0080, not the "€" the legacy
    // connection shows.
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("é\u0080"));
    // CHAR(3) arrives padded to twelve bytes under UTF8; only blanks go.
    EXPECT_EQ(query.Fields(1).AsString(), QStringLiteral("é"));
    EXPECT_EQ(query.Fields(2).DataType(), ftWideMemo);
    EXPECT_EQ(query.Fields(2).AsString(), QStringLiteral("é\u0080 blob"));
}

TEST_F(CharacterSets, UnicodeTextGoesOutAsUtf8)
{
    database_.execute({QStringLiteral("CREATE TABLE U (V VARCHAR(10) CHARACTER SET UTF8)")});
    auto db = database_.connection(QStringLiteral("UTF8"), true);
    db->Connect();
    // Ω and ж take two UTF-8 bytes each, 漢 three and 😀 four.
    db->ExecuteDirect(QStringLiteral("INSERT INTO U VALUES ('Ωж漢😀')"));
    EXPECT_EQ(column(*db, QStringLiteral("SELECT V FROM U")), QStringList{QStringLiteral("Ωж漢😀")});
    // 2 + 2 + 3 + 4 = 11 octets, which proves the text was stored as UTF-8 and not as UTF-16 or
    // through a code page.
    EXPECT_EQ(column(*db, QStringLiteral("SELECT OCTET_LENGTH(V) FROM U")), QStringList{QStringLiteral("11")});
}

TEST(ConnectionCharset, UnicodeModeUsesUnicodeFssUnlessCharsetIsUtf8)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    // Each row gives the Charset setting, the Unicode flag and the character set the server should
    // report for the attachment.
    const struct {
        const char* charset;
        bool unicode;
        const char* expected;
    } rows[] = {{"ISO8859_1", false, "ISO8859_1"},
                {"WIN1252", false, "WIN1252"},
                {"utf8", true, "UTF8"},
                {"ISO8859_1", true, "UNICODE_FSS"},
                {"", false, "NONE"}};
    // Each row opens a fresh connection, so one row's character set cannot leak into the next.
    for (const auto& row : rows) {
        auto db = database.connection(QLatin1String(row.charset), row.unicode);
        // The monitoring tables give the attachment's character set ID, and the join turns it into
        // the name for this connection only.
        const QStringList got = column(
            *db,
            QStringLiteral(
                "SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
                "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
        // In Unicode mode a non-UTF8 Charset gives UNICODE_FSS, "utf8" matches in any case, and an
        // empty Charset gives NONE.
        EXPECT_EQ(got, QStringList{QLatin1String(row.expected)}) << row.charset << " unicode " << row.unicode;
    }
}

// --- Errors -----------------------------------------------------------------

struct ErrorCase {
    const char* name;
    // The action runs on a fresh connection and may use the test database for paths.
    std::function<void(TFbConnection&, const TestDatabase&)> action;
    // Database errors must contain this text anywhere; plain errors must start with it.
    const char* messagePart; // found in the message
    bool databaseError;      // EFbError through OnError, or a plain Error bypassing it
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Database errors carry their status texts joined by CR, which is why the expected parts contain
// \r.
const ErrorCase kErrors[] = {
    {.name = "bad_sql_status_texts",
     .action = [](TFbConnection& db,
                  const TestDatabase&) { db.ExecuteDirect(QStringLiteral("SELEC 1 FROM RDB$DATABASE")); },
     .messagePart = "Dynamic SQL Error\rSQL error code = -104\rToken unknown",
     .databaseError = true},
    {.name = "quoted_name_in_connection_charset",
     .action = [](TFbConnection& db,
                  const TestDatabase&) { db.ExecuteDirect(QStringLiteral("SELECT * FROM \"Tablé\"")); },
     .messagePart = "Table unknown\rTablé",
     .databaseError = true},
    {.name = "missing_database_file",
     .action =
         [](TFbConnection& db, const TestDatabase& d) {
             // The file is missing, so the attach itself fails and the error is a database error.
             db.SetDatabase(d.folder() + QStringLiteral("/missing.fdb"));
             db.Connect();
         },
     .messagePart = "missing.fdb",
     .databaseError = true},
    {.name = "missing_client_library",
     .action =
         [](TFbConnection& db, const TestDatabase& d) {
             // A library that cannot be loaded yields a plain Error, which never reaches OnError.
             db.SetOption(QStringLiteral("ClientLibrary"), d.folder() + QStringLiteral("/nowhere/libfbclient.so"));
             db.Connect();
         },
     .messagePart = "Cannot load client library: ",
     .databaseError = false},
    {.name = "commit_without_transaction",
     .action = [](TFbConnection& db, const TestDatabase&) { db.Commit(); },
     .messagePart = "Can't perform operation on inactive transaction",
     .databaseError = true},
    {.name = "drop_when_closed",
     .action = [](TFbConnection& db, const TestDatabase&) { db.DropDatabase(); },
     .messagePart = "Operation is not allowed when the connection is closed",
     .databaseError = true},
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// Database errors must go to OnError exactly once, with fail still true, and then be thrown as
// EFbError. Plain errors must reach no handler.
TEST_P(Errors, PassOnErrorThenRaise)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    const ErrorCase& c = GetParam();
    auto db = database.connection();
    QStringList seen;
    // The handler checks that it gets this very connection and that fail starts as true, and
    // records every message it sees.
    db->OnError = [&](TFbConnection& sender, const EFbError& e, bool& fail) {
        EXPECT_EQ(&sender, db.get());
        EXPECT_TRUE(fail);
        seen << e.message();
    };
    try {
        c.action(*db, database);
        FAIL() << "no error";
    } catch (const EFbError& e) {
        EXPECT_TRUE(c.databaseError);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.what();
        // The message is nothing but the status texts joined by CR.
        EXPECT_EQ(e.message(), e.StatusTexts().join(u'\r'));
        EXPECT_EQ(seen, QStringList{e.message()});
    } catch (const Error& e) {
        EXPECT_FALSE(c.databaseError) << e.what();
        EXPECT_TRUE(seen.isEmpty());
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.messagePart))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Firebird, Errors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.name); });

TEST(ErrorDetails, BadSqlCarriesCodes)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    auto db = database.connection();
    try {
        db->ExecuteDirect(QStringLiteral("SELEC 1 FROM RDB$DATABASE"));
        FAIL() << "no error";
    } catch (const EFbError& e) {
        // -104 is the SQL code the server gives for a token it does not know; the test expects at
        // least three status texts.
        EXPECT_EQ(e.SqlCode(), -104);
        EXPECT_EQ(e.GdsCode(), isc_dsql_error);
        EXPECT_FALSE(e.IsFatal());
        EXPECT_GE(e.StatusTexts().size(), 3);
    }
}

// No database is attached, so the load failure is the first and only error. The message is the
// fixed prefix plus the path, and nothing is appended.
TEST(ErrorDetails, MissingClientLibraryMessageIsExactlyThePath)
{
    TFbConnection db;
    db.SetDatabase(QStringLiteral("/tmp/x.fdb"));
    db.SetOption(QStringLiteral("ClientLibrary"), QStringLiteral("/nonexistent/libfbclient.so.2"));
    try {
        db.Connect();
        FAIL() << "no error";
    } catch (const EFbError&) {
        FAIL() << "a load failure is no database error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot load client library: /nonexistent/libfbclient.so.2"));
    }
}

TEST(ErrorDetails, LibraryWithoutClientFunctionsNamesTheMissingOne)
{
    // libz is on every Debian machine and exports none of the client's functions.
    const QString path = QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");
    ASSERT_TRUE(QFileInfo::exists(path)) << "no " << path.toStdString();
    TFbConnection db;
    db.SetOption(QStringLiteral("ClientLibrary"), path);
    try {
        db.Connect();
        FAIL() << "no error";
    } catch (const Error& e) {
        // When the library loads but lacks a function, its name is added in parentheses after the
        // path; isc_attach_database is the one expected here.
        EXPECT_EQ(e.message(), QStringLiteral("Cannot load client library: ") + path +
                                   QStringLiteral(" (missing function isc_attach_database)"));
    }
}

TEST(ErrorDetails, ClearingFailRaisesSilentAbort)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    auto db = database.connection();
    int calls = 0;
    // Setting fail to false in the handler turns the error into Abort instead of EFbError.
    db->OnError = [&](TFbConnection&, const EFbError&, bool& fail) {
        ++calls;
        fail = false;
    };
    EXPECT_THROW(db->ExecuteDirect(QStringLiteral("SELEC 1")), Abort);
    EXPECT_EQ(calls, 1);
    // The handler runs exactly once, and a non-fatal error leaves the connection attached.
    EXPECT_TRUE(db->Connected()) << "an ordinary error keeps the connection";
}

TEST(ErrorDetails, FatalErrorDisconnects)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    auto victim = database.connection();
    auto killer = database.connection();
    victim->Connect();
    // The victim's own attachment ID, read with CURRENT_CONNECTION, is what the killer deletes
    // below.
    const QString id = column(*victim, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).value(0);
    QStringList events;
    // The handler records whether the error is fatal and whether the connection is still open at
    // that moment.
    victim->OnError = [&](TFbConnection& sender, const EFbError& e, bool&) {
        events << QStringLiteral("error fatal=%1 connected=%2").arg(e.IsFatal()).arg(sender.Connected());
    };
    victim->AfterDisconnect = [&](TFbConnection&) { events << QStringLiteral("disconnected"); };
    // Deleting an attachment's monitoring row shuts that attachment down.
    killer->Connect();
    // The killer runs on a second attachment, so the victim learns of the shutdown only at its
    // next statement.
    killer->ExecuteDirect(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ") + id);
    try {
        column(*victim, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        FAIL() << "the attachment should be gone";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.IsFatal()) << e.what();
        // A fatal error carries isc_att_shutdown.
        EXPECT_EQ(e.GdsCode(), isc_att_shutdown) << e.what();
    }
    // OnError runs while still connected and AfterDisconnect follows, so the connection drops only
    // after the handler returns.
    EXPECT_EQ(events, (QStringList{QStringLiteral("error fatal=1 connected=1"), QStringLiteral("disconnected")}));
    EXPECT_FALSE(victim->Connected());
    victim->Connect(); // and it can come back
    EXPECT_TRUE(victim->Connected());
}

// --- Connection state -------------------------------------------------------

TEST(ConnectionState, EventsAndSettings)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    auto db = database.connection();
    QStringList events;
    db->AfterConnect = [&](TFbConnection&) { events << QStringLiteral("connect"); };
    db->AfterDisconnect = [&](TFbConnection&) { events << QStringLiteral("disconnect"); };

    // An unset key reads as empty. Firebird.Charset returns the character set this test connection
    // was set up with.
    EXPECT_EQ(db->Option(QStringLiteral("NeverSet")), QString());
    EXPECT_EQ(db->Option(QStringLiteral("Firebird.Charset")), QStringLiteral("ISO8859_1"));
    // The path is trimmed of blanks and tabs before it is stored.
    db->SetDatabase(QStringLiteral("  ") + database.path() + QStringLiteral(" \t"));
    EXPECT_EQ(db->Database(), database.path());

    db->SetPort(3051); // no server name: the file is still opened by path
    db->Disconnect();  // nothing when not connected
    db->Connect();
    db->Connect();                    // nothing when connected
    // The same path after trimming does not drop the connection; the next, different path does.
    db->SetDatabase(database.path()); // unchanged: stays connected
    EXPECT_TRUE(db->Connected());
    db->SetDatabase(database.folder() + QStringLiteral("/other.fdb"));
    EXPECT_FALSE(db->Connected());
    db->Close();
    // Exactly one connect and one disconnect event: the repeated Connect, the Disconnect while
    // closed and the final Close add none.
    EXPECT_EQ(events, (QStringList{QStringLiteral("connect"), QStringLiteral("disconnect")}));
}

TEST(ConnectionState, VersionsAndOds)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    auto db = database.connection();
    db->Connect();
    EXPECT_TRUE(db->ServerVersion().contains(QLatin1String("Firebird"))) << db->ServerVersion().toStdString();
    EXPECT_TRUE(db->ClientVersion().contains(QLatin1String("Firebird"))) << db->ClientVersion().toStdString();
    const TOdsVersion ods = db->OdsVersion();
    // Firebird 3.0 writes ODS 12.0; a newer engine writes a newer structure.
    EXPECT_GE(ods.Major, 12);
    // Only ODS 12 has a fixed minor version to check; newer majors are accepted as they are.
    if (ods.Major == 12) {
        EXPECT_EQ(ods.Minor, 0);
    }
}

TEST(ConnectionState, CreateAndDropDatabase)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    // The apostrophe in the file name makes CREATE DATABASE quote the path correctly.
    const QString path = database.folder() + QStringLiteral("/it's new.fdb");
    auto db = database.connection();
    db->SetDatabase(path);
    db->SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
    // The option text takes one clause per line. Its page size is checked below through
    // MON$DATABASE.
    db->CreateDatabase(QStringLiteral("USER 'SYSDBA'\nPAGE_SIZE 8192\nDEFAULT CHARACTER SET UTF8"));
    // CreateDatabase leaves the new database attached.
    EXPECT_TRUE(db->Connected());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(column(*db, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")),
              QStringList{QStringLiteral("8192")});
    EXPECT_EQ(column(*db, QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")),
              QStringList{QStringLiteral("0")})
        << "ForcedWrites False is passed on at attach";
    // Dropping detaches and deletes the file.
    db->DropDatabase();
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// --- Transactions -----------------------------------------------------------

class Transactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(database_);
        database_.execute({QStringLiteral("CREATE TABLE T (ID INTEGER)"), QStringLiteral("INSERT INTO T VALUES (1)"),
                           QStringLiteral("INSERT INTO T VALUES (2)"), QStringLiteral("INSERT INTO T VALUES (3)")});
        // db_ is the connection under test. other_ only reads, so it sees nothing db_ has not
        // committed.
        db_ = database_.connection();
        other_ = database_.connection();
    }
    // Counting through other_ shows only committed rows. An empty result reads as 0 through
    // value(0).toInt().
    int committedRows() { return column(*other_, QStringLiteral("SELECT COUNT(*) FROM T")).value(0).toInt(); }
    TestDatabase database_;
    std::unique_ptr<TFbConnection> db_, other_;
};

TEST_F(Transactions, AutoCommitCommitsEachStatement)
{
    db_->ExecuteDirect(QStringLiteral("INSERT INTO T VALUES (4)"));
    // Under auto-commit no transaction stays open after the statement, and the fourth row is
    // already visible to other_.
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(committedRows(), 4);
}

TEST_F(Transactions, WithoutAutoCommitTheTransactionStaysOpenUntilCommit)
{
    TFbQuery query(*db_);
    // With auto-commit off on the query, the insert waits in an open transaction until Commit.
    query.SetAutoCommit(false);
    query.SQL() << QStringLiteral("INSERT INTO T VALUES (4)");
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), 1);
    EXPECT_TRUE(db_->InTransaction());
    EXPECT_EQ(committedRows(), 3);
    db_->Commit();
    EXPECT_EQ(committedRows(), 4);
    // After the commit no transaction is active, so a second Commit is a database error.
    EXPECT_THROW(db_->Commit(), EFbError);
}

TEST_F(Transactions, ExplicitTransactionIsNotAutoCommitted)
{
    // A transaction started by hand is not committed after each statement, so the Rollback undoes
    // the DELETE.
    db_->StartTransaction();
    db_->ExecuteDirect(QStringLiteral("DELETE FROM T"));
    EXPECT_TRUE(db_->InTransaction());
    db_->Rollback();
    EXPECT_EQ(committedRows(), 3);
}

TEST_F(Transactions, DisconnectRollsBack)
{
    db_->StartTransaction();
    db_->ExecuteDirect(QStringLiteral("DELETE FROM T"));
    // Disconnecting with an open transaction rolls it back, and all three rows stay.
    db_->Disconnect();
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(committedRows(), 3);
}

TEST_F(Transactions, SavepointsOnAnOwnTransaction)
{
    // The transaction object is bound to db_ and given to the query, so its savepoints cover the
    // query's statements.
    TFbTransaction transaction(db_.get());
    TFbQuery query(*db_);
    query.SetTransaction(&transaction);
    query.SetAutoCommit(false);
    query.SQL() << QStringLiteral("DELETE FROM T WHERE ID = 1");
    query.ExecSQL();
    transaction.Savepoint(QStringLiteral("before two"));
    query.SQL() = QStringList{QStringLiteral("DELETE FROM T WHERE ID = 2")};
    query.ExecSQL();
    // Rolling back to the savepoint undoes only the second DELETE; the first stays in the
    // transaction.
    transaction.RollbackToSavepoint(QStringLiteral("before two"));
    transaction.Savepoint(QStringLiteral("s1"));
    // The savepoint was made as "s1" and is released as "S1", and the release must still find it.
    transaction.ReleaseSavepoint(QStringLiteral("S1"));
    transaction.Commit();
    // Row 1 was deleted before the savepoint and row 2 was restored, so 2 and 3 remain.
    EXPECT_EQ(column(*other_, QStringLiteral("SELECT ID FROM T ORDER BY ID")),
              (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
}

// The column conversion step reads a list of rows and runs an auto-committed
// update per row on the same connection: the reading cursor must survive.
TEST_F(Transactions, AutoCommitKeepsOtherCursorsOpen)
{
    // reader keeps a cursor open on db_ while writer's auto-committed updates run on the same
    // connection.
    TFbQuery reader(*db_);
    reader.SQL() << QStringLiteral("SELECT ID FROM T ORDER BY ID");
    reader.Open();
    reader.First();
    TFbQuery writer(*db_);
    QStringList seen;
    for (; !reader.Eof(); reader.Next()) {
        // The field is found by the lower-case name "id" though the column is ID.
        seen << reader.FieldByName(QStringLiteral("id")).AsString();
        writer.SQL() = QStringList{QStringLiteral("UPDATE T SET ID = ID + 10 WHERE ID = ") + seen.last()};
        writer.ExecSQL();
        // The updates change IDs, not the row count, so 3 only shows the count still reads while
        // the cursor is open.
        EXPECT_EQ(committedRows(), 3);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // 11 + 12 + 13 = 36: all three updates were committed, and the cursor saw the original IDs 1,
    // 2 and 3.
    EXPECT_EQ(column(*other_, QStringLiteral("SELECT SUM(ID) FROM T")), QStringList{QStringLiteral("36")});
    reader.Close();
    // Once the reader closes, no transaction is left open on db_.
    EXPECT_FALSE(db_->InTransaction());
}

// --- Reading ----------------------------------------------------------------

TEST_F(Transactions, RecordCountRecordNumberAndFieldNames)
{
    TFbQuery query(*db_);
    // SetQueryRecCount(true) makes the record count known as soon as the query opens.
    query.SetQueryRecCount(true);
    // The statement is spread over two SQL lines and ends with a semicolon, and it must still run.
    query.SQL() << QStringLiteral("SELECT ID, ID * 2 AS \"double\", 'x' \"table\"")
                << QStringLiteral("FROM T ORDER BY ID;");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3) << "known at open";
    // The unquoted ID is reported in upper case; the quoted aliases keep their lower case.
    EXPECT_EQ(query.FieldNames(),
              (QStringList{QStringLiteral("ID"), QStringLiteral("double"), QStringLiteral("table")}));
    QList<int> numbers;
    for (; !query.Eof(); query.Next())
        numbers << query.RecNo();
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
    // An unknown field name is an Error.
    EXPECT_THROW(query.FieldByName(QStringLiteral("missing")), Error);
}

TEST_F(Transactions, EmptyResultIsAtEofAtOnce)
{
    TFbQuery query(*db_);
    query.SetQueryRecCount(true);
    query.SQL() << QStringLiteral("SELECT ID FROM T WHERE ID < 0");
    query.Open();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.RecordCount(), 0);
    // An empty result is at Eof at once, with count 0 and RecNo 0.
    EXPECT_EQ(query.RecNo(), 0);
}

TEST_F(Transactions, ExecuteProcedureReturnsOneRow)
{
    // The procedure is created by the test database helper, outside db_.
    database_.execute({QStringLiteral("CREATE PROCEDURE P (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A * 2; END")});
    TFbQuery query(*db_);
    query.SQL() << QStringLiteral("EXECUTE PROCEDURE P(21)");
    // EXECUTE PROCEDURE goes through ExecSQL and yields its output parameters as a single row: 21
    // * 2 = 42, then Eof after one Next.
    query.ExecSQL();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName(QStringLiteral("B")).AsInteger(), 42);
    query.Next();
    EXPECT_TRUE(query.Eof());
}

// --- Table names ------------------------------------------------------------

TEST(TableNames, UserTablesByNameQuotedWhenNeeded)
{
    TestDatabase database;
    RECODEX_REQUIRE_DATABASE(database);
    database.execute(
        {QStringLiteral("CREATE TABLE ZETA (A INTEGER)"), QStringLiteral("CREATE TABLE \"lower\" (A INTEGER)"),
         QStringLiteral("CREATE TABLE \"WITH BLANK\" (A INTEGER)"), QStringLiteral("CREATE TABLE A$1_B (A INTEGER)"),
         QStringLiteral("CREATE TABLE \"Q\"\"T\" (A INTEGER)"), QStringLiteral("CREATE TABLE \"_X\" (A INTEGER)"),
         QStringLiteral("CREATE VIEW V AS SELECT A FROM ZETA")});
    auto db = database.connection();
    // With these flags the list has user tables only, sorted by raw name, so upper case comes
    // before _ and before lower case. Names that are not plain upper-case identifiers, or that
    // start with an underscore, are quoted, and an inner quote is doubled.
    EXPECT_EQ(db->GetTableNames(false, true),
              (QStringList{QStringLiteral("A$1_B"), QStringLiteral("\"Q\"\"T\""), QStringLiteral("\"WITH BLANK\""),
                           QStringLiteral("ZETA"), QStringLiteral("\"_X\""), QStringLiteral("\"lower\"")}));
    // With the second flag false, views such as V are listed too.
    EXPECT_TRUE(db->GetTableNames(false, false).contains(QStringLiteral("V")));
    // With the first flag true, system tables such as RDB$RELATIONS are listed too.
    EXPECT_TRUE(db->GetTableNames(true, true).contains(QStringLiteral("RDB$RELATIONS")));
}

// --- Two client libraries ---------------------------------------------------

// The old database goes through the installed client, the new one through
// the client of the program's fb folder; both must work at the same time.
TEST(TwoLibraries, ConnectionsOnTwoLibraryPathsWorkAtOnce)
{
    // Two databases in folders of their own, each with its own default character set.
    TestDatabase first(QStringLiteral("ISO8859_1"), QStringLiteral("first"));
    TestDatabase second(QStringLiteral("UTF8"), QStringLiteral("second"));
    RECODEX_REQUIRE_DATABASE(first);
    RECODEX_REQUIRE_DATABASE(second);
    // The copy keeps the client library's file name but lives in the second database's fb folder.
    const QString copy = second.folder() + QStringLiteral("/fb/libfbclient.so.2");
    ASSERT_TRUE(QDir().mkpath(second.folder() + QStringLiteral("/fb")));
    ASSERT_TRUE(QFile::copy(recodex::testing::clientLibraryPath(), copy));

    auto oldDb = first.connection();
    auto newDb = second.connection(QStringLiteral("UTF8"), true);
    // Only newDb is pointed at the copy; oldDb keeps the default client library.
    newDb->SetOption(QStringLiteral("ClientLibrary"), copy);
    oldDb->Connect();
    newDb->Connect();
    oldDb->ExecuteDirect(QStringLiteral("CREATE TABLE T (V VARCHAR(5))"));
    newDb->ExecuteDirect(QStringLiteral("CREATE TABLE T (V VARCHAR(5))"));
    // reader is never opened.
    TFbQuery reader(*oldDb);
    oldDb->ExecuteDirect(QStringLiteral("INSERT INTO T VALUES ('old')"));
    newDb->ExecuteDirect(QStringLiteral("INSERT INTO T VALUES ('new')"));
    EXPECT_EQ(column(*oldDb, QStringLiteral("SELECT V FROM T")), QStringList{QStringLiteral("old")});
    EXPECT_EQ(column(*newDb, QStringLiteral("SELECT V FROM T")), QStringList{QStringLiteral("new")});
    // The copy comes from the same file, so both report the same client version.
    EXPECT_EQ(oldDb->ClientVersion(), newDb->ClientVersion());
    // Both copies are mapped: the second connection did not reuse the first.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // If /proc/self/maps cannot be read, the mapping check is skipped rather than failed.
    if (maps.open(QIODevice::ReadOnly)) {
        const QByteArray mapped = maps.readAll();
        EXPECT_TRUE(
            mapped.contains(QFile::encodeName(QFileInfo(recodex::testing::clientLibraryPath()).canonicalFilePath())));
        // Both the canonical original path and the copy must be mapped, so the copy was loaded
        // separately and not reused.
        EXPECT_TRUE(mapped.contains(QFile::encodeName(copy)));
    }
    newDb->Disconnect();
    oldDb->Disconnect();
}

// --- The releases of a conversion, side by side -------------------------------

// db_old of a legacy database runs on Firebird 2.5's embedded engine while
// db_final runs on the fb folder's release (Debian's 3.0 or 5.0): all three
// in one process, each attached at once to a database of its own on-disk
// structure and dialect, each reading its text back.
TEST(Releases, TwoFiveThreeAndFiveServeOneProcessAtOnce)
{
    const recodex::testing::FirebirdRelease fb25 = recodex::testing::firebird25();
    const recodex::testing::FirebirdRelease fb50 = recodex::testing::firebird50();
    RECODEX_REQUIRE_RELEASE(fb25);
    RECODEX_REQUIRE_RELEASE(fb50);
    TestDatabase installed(QStringLiteral("WIN1251"), QStringLiteral("installed"));
    RECODEX_REQUIRE_DATABASE(installed);

    struct Release {
        const char* name;
        QString library;
        int dialect, odsMajor, odsMinor;
        const char* version;
    };
    // Each release names its client library, SQL dialect, expected ODS major and minor version,
    // and the text its server version must contain. 2.5 runs in dialect 1 on ODS 11.2.
    const Release releases[] = {{"2.5", fb25.clientLibrary, 1, 11, 2, "Firebird 2.5"},
                                {"3.0", recodex::testing::clientLibraryPath(), 3, 12, 0, "Firebird 3.0"},
                                {"5.0", fb50.clientLibrary, 3, 13, 1, "Firebird 5.0"}};
    std::vector<std::unique_ptr<TFbConnection>> open;
    for (const Release& release : releases) {
        SCOPED_TRACE(release.name);
        auto db = std::make_unique<TFbConnection>();
        // Each release gets a database file of its own in one folder, all configured for UTF8 in
        // Unicode mode.
        recodex::testing::configureConnection(*db, installed.folder() + QStringLiteral("/fb%1.fdb").arg(release.name),
                                              QStringLiteral("UTF8"), true);
        db->SetOption(QStringLiteral("ClientLibrary"), release.library);
        db->SetOption(QStringLiteral("SQLDialect"), QString::number(release.dialect));
        // CreateDatabase leaves the database attached, so the statements that follow run on it at
        // once.
        ASSERT_NO_THROW(db->CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey' "
                                                          "DEFAULT CHARACTER SET WIN1251")));
        db->ExecuteDirect(QStringLiteral("CREATE TABLE T (V VARCHAR(20))"));
        // The Cyrillic text goes into a WIN1251 database through a UTF8 connection. Reading it
        // back below checks the conversion in each release.
        db->ExecuteDirect(QStringLiteral("INSERT INTO T VALUES ('Жук %1')").arg(release.name));
        // The connections stay open in the vector, so all three engines are attached at the same
        // time when the second loop reads.
        open.push_back(std::move(db));
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
        SCOPED_TRACE(releases[i].name);
        TFbConnection& db = *open[i];
        EXPECT_EQ(column(db, QStringLiteral("SELECT V FROM T")),
                  QStringList{QStringLiteral("Жук %1").arg(releases[i].name)});
        EXPECT_TRUE(db.ServerVersion().contains(QLatin1String(releases[i].version)))
            << db.ServerVersion().toStdString();
        EXPECT_EQ(db.OdsVersion().Major, releases[i].odsMajor);
        EXPECT_EQ(db.OdsVersion().Minor, releases[i].odsMinor);
        // The dialect read back must be the one set with SQLDialect before the database was
        // created.
        EXPECT_EQ(db.DatabaseDialect(), releases[i].dialect);
    }
    for (auto& db : open)
        db->Disconnect();
}

namespace {

// A database the release's own engine creates in-process, detached again.
void createDetached(TFbConnection& db, const recodex::testing::FirebirdRelease& release, const QString& path,
                    const QString& charset, bool unicode)
{
    // The connection is set up with the release's own client library, creates the database and
    // detaches, so a test can attach again later with other settings.
    recodex::testing::configureConnection(db, path, charset, unicode);
    db.SetOption(QStringLiteral("ClientLibrary"), release.clientLibrary);
    db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey'"));
    db.Disconnect();
}

} // namespace

// An index built at once sorts every key of its table in the engine's memory
// up to TempCacheLimit; a database the program opens in-process keeps that
// share small. Firebird 5.0 reports the setting its attachment brought.
TEST(Releases, AnInProcessDatabaseSortsInASmallMemoryShare)
{
    const recodex::testing::FirebirdRelease fb50 = recodex::testing::firebird50();
    RECODEX_REQUIRE_RELEASE(fb50);
    TestDatabase folder;
    RECODEX_REQUIRE_DATABASE(folder);
    TFbConnection db;
    createDetached(db, fb50, folder.folder() + QStringLiteral("/sorts.fdb"), QStringLiteral("UTF8"), true);
    db.Connect();
    EXPECT_EQ(column(db, QStringLiteral("SELECT RDB$CONFIG_VALUE FROM RDB$CONFIG "
                                        "WHERE RDB$CONFIG_NAME = 'TempCacheLimit'")),
              QStringList{QString::number(16 << 20)});
    db.Disconnect();
}

// Firebird 2.5 checks the password of a user name even for a database it
// opens in-process (3.0 and 5.0 do not): a wrong one is the login error,
// recognisable by its code.
TEST(Releases, Firebird25RefusesAWrongPassword)
{
    const recodex::testing::FirebirdRelease fb25 = recodex::testing::firebird25();
    RECODEX_REQUIRE_RELEASE(fb25);
    TestDatabase folder;
    RECODEX_REQUIRE_DATABASE(folder);
    TFbConnection db;
    // The legacy database uses NONE in legacy mode and is created with the password masterkey.
    createDetached(db, fb25, folder.folder() + QStringLiteral("/legacy.fdb"), QStringLiteral("NONE"), false);
    db.SetPassword(QStringLiteral("quillbowl"));
    try {
        db.Connect();
        FAIL() << "2.5 accepted a wrong password";
    } catch (const EFbError& e) {
        // The wrong password must fail with isc_login and leave the connection closed. With
        // masterkey set again, Connect must then succeed.
        EXPECT_EQ(e.GdsCode(), isc_login);
        EXPECT_TRUE(e.message().contains(QLatin1String("user name and password are not defined"))) << e.what();
    }
    EXPECT_FALSE(db.Connected());
    db.SetPassword(QStringLiteral("masterkey"));
    EXPECT_NO_THROW(db.Connect());
}

} // namespace
