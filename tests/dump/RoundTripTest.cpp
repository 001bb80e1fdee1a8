// The point of the dump: every value comes back. A table with a column of
// every type, at the limits and with the awkward values, a table of doubles
// and floats (the extremes and random bit patterns), and long texts are
// dumped, reloaded through the script engine into an empty copy of the schema
// over a UTF8 connection, and compared with the source value by value through
// the API. The routes: the ANSI file (BackupToFile / RestoreFromFile), the
// line list (Backup / Restore), a UTF-8 stream with a byte-order mark from a
// UTF8 database, and the ANSI file into a Firebird 5.0 database.
#include "DumpTestSupport.h"

#include "db/Params.h"
#include "dump/DumpSink.h"
#include "support/FirebirdReleases.h"

#include <QFile>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <random>

namespace recodex {
namespace {

using testing::expectSameRows;
using testing::TestDatabase;

// The SQL form of the table name with its quotes doubled. putIntegerArray takes the stored form,
// All "Types", and quotes it itself.
const QString kAllTypes = QStringLiteral("\"All \"\"Types\"\"\"");

// A UTF8 connection delivers at most 32,764 bytes of a VARCHAR, so the long
// VARCHAR of a UTF8 database is shorter than the Latin-1 one.
qsizetype longLength(const QString& charset) { return charset == u"UTF8" ? 8000 : 30000; }

// Three tables. The first has a column of each type, including an array, a computed column and a
// name holding doubled quotes. The LONGS VARCHAR is 8000 characters under UTF8 and 30000
// otherwise.
QStringList schema(const QString& charset)
{
    return {QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, II INTEGER, BI BIGINT, "
                           "N42 NUMERIC(4,2), N93 NUMERIC(9,3), N184 NUMERIC(18,4), DP DOUBLE PRECISION, FL FLOAT, "
                           "D DATE, T TIME, TS TIMESTAMP, BO BOOLEAN, CH CHAR(10), VC VARCHAR(200), "
                           "OC VARCHAR(20) CHARACTER SET OCTETS, OCH CHAR(4) CHARACTER SET OCTETS, "
                           "TX BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY, \"note \"\"x\"\" y\" VARCHAR(20), "
                           "ARR INTEGER[3], TWICE COMPUTED BY (ID * 2))")
                .arg(kAllTypes),
            QStringLiteral("CREATE TABLE NUMBERS (ID INTEGER NOT NULL PRIMARY KEY, DP DOUBLE PRECISION, FL FLOAT)"),
            QStringLiteral("CREATE TABLE LONGS (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(%1), TX BLOB SUB_TYPE TEXT)")
                .arg(longLength(charset))};
}

// (i * 7) & 0xFF visits every byte value once in each block of 256, because 7 is odd. The i / 256
// term shifts each block: i = 1 gives 7, and i = 256 gives 1. everyByteValue(256) therefore holds
// each byte exactly once.
QByteArray everyByteValue(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Text of the database's repertoire: Latin-1 for ISO8859_1, and beyond the
// BMP for UTF8, with a character outside the BMP across a piece boundary.
QString longText(qsizetype size, bool unicode)
{
    const QString latin = QStringLiteral("Gr\u00f6\u00dfe, fa\u00e7ade, se\u00f1or, \u00c6r\u00f8 'quoted' \"dq\"\r\n");
    const QString wide = QStringLiteral("\u4e2d\u6587 \u0141\u00f3d\u017a \u20ac ") + QString::fromUcs4(U"\U0001F600");
    // In Unicode mode the emoji follows 16,382 ASCII letters, so in UTF-8 its four bytes sit at
    // offsets 16,382 to 16,385, across the 16,384-byte mark.
    QString text = unicode ? QString(16382, u'a') + QString::fromUcs4(U"\U0001F600") : QString();
    while (text.size() < size)
        text += unicode ? latin + wide : latin;
    text.truncate(size);
    // Truncating can split a surrogate pair. The lone high surrogate is dropped, so the result can
    // be one character shorter than size.
    if (text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

// at must be an index inside text; the character there is replaced by U+0000.
QString withNul(QString text, qsizetype at)
{
    text[at] = QChar(0);
    return text;
}

void insertAllTypes(TFbConnection& db, bool unicode)
{
    // The statement is set once, and only the parameters change for each row.
    TFbQuery insert(db);
    insert.SQL() << QStringLiteral("INSERT INTO %1 (ID, SI, II, BI, N42, N93, N184, DP, FL, D, T, TS, BO, CH, VC, OC, "
                                   "OCH, TX, BIN, \"note \"\"x\"\" y\") VALUES (:ID, :SI, :II, :BI, :N42, :N93, :N184, "
                                   ":DP, :FL, :D, :T, :TS, :BO, :CH, :VC, :OC, :OCH, :TX, :BIN, :NOTE)")
                        .arg(kAllTypes);
    // Each value is a QVariant, so one row type can carry every column type. Row 4 leaves every
    // column but ID as an empty QVariant.
    struct Row {
        int id;
        QVariant si, ii, bi, n42, n93, n184, dp, fl, d, t, ts, bo, ch, vc, oc, och, tx, bin, note;
    };
    // The Latin-1 name fits ISO8859_1. The Unicode name adds the euro sign and a character outside
    // the BMP, which only the UTF8 database can store.
    const QString name = unicode ? QStringLiteral("\u00e9\u20ac ") + QString::fromUcs4(U"\U0001F600")
                                 : QStringLiteral("\u00e9\u00fc\u00df");
    // Row 1 holds each type's lows, and row 2 its highs plus hard text: the name with trailing
    // blanks, "before|after" with its '|' at index 6 turned into NUL, and 40,000 characters with a
    // NUL at 30,000. Row 3 holds ordinary values and quotes, and row 2's empty OC tests empty
    // bytes as distinct from null.
    const std::vector<Row> rows = {
        {1,
         -32768,
         std::numeric_limits<int>::min(),
         std::numeric_limits<qint64>::min(),
         "-99.99",
         "-999999.999",
         "-922337203685477.5808",
         -DBL_MAX,
         static_cast<double>(-FLT_MAX),
         "0001-01-01",
         "00:00:00.0001",
         "0001-01-01 00:00:00.0000",
         false,
         "a",
         "it's \"q\"\r\nline 2\n\tend  ",
         QByteArray("\x00'\xFF", 3),
         QByteArray("ab"),
         longText(200 * 1024, unicode),
         everyByteValue(1024 * 1024),
         "x"},
        {2,
         32767,
         std::numeric_limits<int>::max(),
         std::numeric_limits<qint64>::max(),
         "99.99",
         "999999.999",
         "922337203685477.5807",
         DBL_MAX,
         static_cast<double>(FLT_MAX),
         "9999-12-31",
         "23:59:59.9999",
         "9999-12-31 23:59:59.9999",
         true,
         name + QStringLiteral("  "),
         withNul(QStringLiteral("before|after"), 6),
         QByteArray(),
         QByteArray("\x00\x00\x01\x00", 4),
         withNul(longText(40000, unicode), 30000),
         QByteArray("\x00", 1),
         ""},
        {3,
         0,
         0,
         0,
         "0.01",
         "-0.001",
         "12345678901234.5678",
         0.1,
         0.1,
         "2020-01-31",
         "12:30:59.9990",
         "2020-01-02 03:04:05.6780",
         false,
         "",
         "",
         QByteArray("''", 2),
         QByteArray("''''", 4),
         QString(),
         QByteArray(everyByteValue(256)),
         "''"},
        {4, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
    };
    for (const Row& r : rows) {
        TParams& p = insert.Params();
        p.ParamByName("ID").SetValue(r.id);
        const QVariant values[] = {r.si, r.ii, r.bi, r.n42, r.n93, r.n184, r.dp, r.fl,  r.d,   r.t,
                                   r.ts, r.bo, r.ch, r.vc,  r.oc,  r.och,  r.tx, r.bin, r.note};
        const char* names[] = {"SI", "II", "BI", "N42", "N93", "N184", "DP", "FL",  "D",   "T",
                               "TS", "BO", "CH", "VC",  "OC",  "OCH",  "TX", "BIN", "NOTE"};
        // The 19 entries of `values` and `names` must stay in the same order as each other.
        for (int i = 0; i < 19; ++i)
            p.ParamByName(QString::fromLatin1(names[i])).SetValue(values[i]);
        insert.ExecSQL();
    }
}

void insertNumbers(TFbConnection& db)
{
    // Each pair is a double and a float. They cover signed zero, the smallest normals and
    // subnormals, the extremes and awkward decimals; 16777217.0f is stored as 16777216, since 2^24
    // + 1 has no float.
    std::vector<std::pair<double, double>> values = {
        {0.1, 0.1f},
        {0.1 + 0.2, 0.3f},
        {1.0 / 3, 1.0f / 3},
        {-0.0, -0.0f},
        {DBL_MIN, FLT_MIN},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<float>::denorm_min()},
        {-DBL_MAX, -FLT_MAX},
        {2.2250738585072014e-308, 1e-40f},
        {1e23, 1e23f},
        {123456789012345678.0, 16777217.0f},
        {5e-324, 3.4028235e38f},
    };
    // A fixed seed gives every run the same bit patterns, so a failure can be repeated.
    std::mt19937_64 random(20240501);
    while (values.size() < 1000) {
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // The float takes bits 13 to 44 of the same draw. A pair is kept only if both values are
        // finite, so the loop runs until there are 1000 pairs, the 11 fixed ones included.
        const auto halfBits = static_cast<std::uint32_t>(bits >> 13);
        float f;
        std::memcpy(&f, &halfBits, sizeof f);
        if (std::isfinite(d) && std::isfinite(f))
            values.emplace_back(d, f);
    }
    TFbQuery insert(db);
    insert.SQL() << QStringLiteral("INSERT INTO NUMBERS VALUES (:ID, :DP, :FL)");
    int id = 0;
    for (const auto& [dp, fl] : values) {
        insert.Params().ParamByName("ID").SetValue(++id);
        insert.Params().ParamByName("DP").SetValue(dp);
        insert.Params().ParamByName("FL").SetValue(fl);
        insert.ExecSQL();
    }
}

// Row 1 has a NUL two-thirds into V (20,000 of 30,000 characters). Row 2 has quotes up to
// kMaxLiteralChars + 1, and a TX ending in one quote just after kMaxLiteralChars. Row 3 is all
// NULs, with 3 * kMaxLiteralChars + 5 in TX.
void insertLongs(TFbConnection& db, qsizetype length)
{
    const QString latin = QStringLiteral("Gr\u00f6\u00dfe 'x' \r\n");
    QString v;
    while (v.size() < length)
        v += latin;
    v.truncate(length);
    TFbQuery insert(db);
    insert.SQL() << QStringLiteral("INSERT INTO LONGS VALUES (:ID, :V, :TX)");
    const std::vector<std::pair<QString, QString>> rows = {
        {withNul(v, length * 2 / 3), QString(kMaxLiteralChars, u'\'')},
        {QString(std::min(length, kMaxLiteralChars + 1), u'\''), QString(kMaxLiteralChars, u'z') + u'\''},
        {QString(length, QChar(0)), QString(3 * kMaxLiteralChars + 5, QChar(0))},
    };
    int id = 0;
    for (const auto& [value, text] : rows) {
        insert.Params().ParamByName("ID").SetValue(++id);
        insert.Params().ParamByName("V").SetValue(value);
        insert.Params().ParamByName("TX").SetValue(text);
        insert.ExecSQL();
    }
}

enum class Route { AnsiFile, LineList, Utf8Stream, AnsiFileIntoFirebird5 };

struct RouteCase {
    const char* name;
    Route route;
    const char* charset; // of both databases; the source is read in it
    // This is the unicode flag of the connections that read and write in the database's own
    // character set. insertAllTypes also uses it to choose Unicode or Latin-1 test text.
    bool readUnicode;
};

// gtest prints a case by its name alone.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class DumpRoundTrip : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DumpRoundTrip, EveryValueComesBack)
{
    const RouteCase& c = GetParam();
    const QString charset = QString::fromLatin1(c.charset);
    TestDatabase source(charset, QStringLiteral("source"));
    RECODEX_REQUIRE_DATABASE(source);
    // A Firebird 5 release is looked up and required only for the route that restores into it.
    testing::FirebirdRelease fb5;
    if (c.route == Route::AnsiFileIntoFirebird5) {
        fb5 = testing::firebird50();
        RECODEX_REQUIRE_RELEASE(fb5);
    }
    source.execute(schema(charset));
    {
        // Most rows go in over a UTF8 connection. putIntegerArray commits, so the array is already
        // stored before this connection is closed.
        auto db = source.connection(QStringLiteral("UTF8"), true);
        db->Connect();
        insertAllTypes(*db, c.readUnicode);
        insertNumbers(*db);
        testing::putIntegerArray(*db, "All \"Types\"", "ARR", QStringLiteral("ID = 1"), {7, 8, 9});
        db->Disconnect();
        // A VARCHAR parameter holds 32,767 bytes: in the database's own set.
        auto own = source.connection(charset, c.readUnicode);
        insertLongs(*own, longLength(charset));
    }

    // The target: an empty copy of the schema, reached through UTF8.
    TestDatabase target(charset, QStringLiteral("target"));
    RECODEX_REQUIRE_DATABASE(target);
    // The Firebird 5 target is a separate file, created through that release's client library,
    // with the schema run on it directly. Every other route uses the TestDatabase's own target
    // over UTF8.
    auto targetDb = std::make_unique<TFbConnection>();
    if (c.route == Route::AnsiFileIntoFirebird5) {
        testing::configureConnection(*targetDb, target.folder() + QStringLiteral("/target5.fdb"),
                                     QStringLiteral("UTF8"), true);
        targetDb->SetOption(QStringLiteral("ClientLibrary"), fb5.clientLibrary);
        targetDb->SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
        targetDb->CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET ") + charset);
        for (const QString& statement : schema(charset))
            targetDb->ExecuteDirect(statement);
    } else {
        target.execute(schema(charset));
        targetDb = target.connection(QStringLiteral("UTF8"), true);
    }

    // The backup reads the source in its own character set, while the restore writes through the
    // UTF8 target connection.
    auto sourceDb = source.connection(charset, c.readUnicode);
    TFbDump backup(sourceDb.get());
    // Quoted names are needed for the All "Types" table and the column named with quotes.
    backup.Options().SetQuoteNames(true);
    TFbDump restore(targetDb.get());
    QStringList failures;
    // Each failing statement is recorded with its first 200 characters and the restore continues,
    // so one run lists every failure instead of the first.
    restore.OnError = [&](TDataScript&, const Error& e, const QString& sql, TErrorAction& action) {
        failures << e.message() + QStringLiteral(" in ") + sql.left(200);
        action = eaContinue;
    };
    const QString file = source.folder() + QStringLiteral("/quorra.sql");
    switch (c.route) {
    case Route::AnsiFile:
    case Route::AnsiFileIntoFirebird5:
        backup.BackupToFile(file);
        restore.RestoreFromFile(file);
        break;
    case Route::LineList:
        backup.Backup();
        restore.SetSQL(backup.SQL());
        restore.Restore();
        break;
    case Route::Utf8Stream: {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        {
            // The sink lives in its own scope, so it is gone before the file is closed and read
            // back.
            TUtf8StreamSink sink(out, true);
            backup.BackupToSink(sink);
        }
        out.close();
        restore.RestoreFromFile(file);
        break;
    }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The restore's work is committed before any comparison reads it.
    targetDb->Commit();

    // The all-types and number tables are read over UTF8 on both sides. LONGS is read in the
    // database's own set, because a UTF8 connection delivers a shorter VARCHAR.
    auto readSource = source.connection(QStringLiteral("UTF8"), true);
    expectSameRows(*readSource, *targetDb, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(kAllTypes));
    expectSameRows(*readSource, *targetDb, QStringLiteral("SELECT * FROM NUMBERS ORDER BY ID"));
    auto ownSource = source.connection(charset, c.readUnicode);
    TFbConnection ownTarget;
    // A second connection to the same target file, in the database's own set and through the same
    // client library as targetDb.
    testing::configureConnection(ownTarget, targetDb->Database(), charset, c.readUnicode);
    ownTarget.SetOption(QStringLiteral("ClientLibrary"), targetDb->Option(QStringLiteral("ClientLibrary")));
    targetDb->Disconnect(); // Firebird 5 holds its file for one attachment of the process
    expectSameRows(*ownSource, ownTarget, QStringLiteral("SELECT * FROM LONGS ORDER BY ID"));
    ownTarget.Disconnect();
    // The array check below runs on targetDb, so it is connected again after ownTarget lets go.
    targetDb->Connect();
    // An empty target has no array to keep: the row is inserted without it.
    EXPECT_EQ(testing::column(*targetDb,
                              QStringLiteral("SELECT COALESCE(ARR[2], -1) FROM %1 WHERE ID = 1").arg(kAllTypes)),
              QStringList{"-1"});
    targetDb->Disconnect();
}

// Each test takes its name from the case's name.
INSTANTIATE_TEST_SUITE_P(
    Routes, DumpRoundTrip,
    ::testing::Values(
        RouteCase{.name = "AnsiFile", .route = Route::AnsiFile, .charset = "ISO8859_1", .readUnicode = false},
        RouteCase{.name = "LineList", .route = Route::LineList, .charset = "ISO8859_1", .readUnicode = false},
        RouteCase{
            .name = "Utf8StreamFromUtf8Database", .route = Route::Utf8Stream, .charset = "UTF8", .readUnicode = true},
        RouteCase{.name = "AnsiFileIntoFirebird5",
                  .route = Route::AnsiFileIntoFirebird5,
                  .charset = "ISO8859_1",
                  .readUnicode = false}),
    [](const auto& row) { return std::string(row.param.name); });

// The conversion's real source: a Firebird 2.5 database of dialect 1, whose
// NUMERIC(15,2) is a double and whose DATE holds a time, read through the 2.5
// engine in its legacy character set and reloaded into Firebird 3.0.
TEST(DumpLegacySource, Firebird25Dialect1ReloadsIntoFirebird3)
{
    const testing::FirebirdRelease fb25 = testing::firebird25();
    RECODEX_REQUIRE_RELEASE(fb25);
    TestDatabase target(QStringLiteral("ISO8859_1"), QStringLiteral("target"));
    RECODEX_REQUIRE_DATABASE(target);
    const QStringList ddl = {
        "CREATE TABLE LEGACY (ID INTEGER NOT NULL PRIMARY KEY, N NUMERIC(15,2), DP DOUBLE PRECISION, F FLOAT, "
        "D DATE, S VARCHAR(40), TX BLOB SUB_TYPE TEXT, BI BLOB SUB_TYPE 0)"};
    // Both databases are created in dialect 1 with the same DDL, then closed. The dialect option
    // is cleared afterwards, so the next connects use the default dialect.
    auto create = [&](TFbConnection& db, const QString& path, const QString& library) {
        testing::configureConnection(db, path, QStringLiteral("ISO8859_1"), false);
        db.SetOption(QStringLiteral("ClientLibrary"), library);
        db.SetOption(QStringLiteral("SQLDialect"), QStringLiteral("1"));
        db.SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
        db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET ISO8859_1"));
        for (const QString& statement : ddl)
            db.ExecuteDirect(statement);
        db.Disconnect();
        db.SetOption(QStringLiteral("SQLDialect"), QString());
    };
    TFbConnection source, targetDb;
    create(source, target.folder() + QStringLiteral("/legacy25.fdb"), fb25.clientLibrary);
    // The target gets the same dialect 1 schema, but through the default client library rather
    // than the 2.5 one.
    create(targetDb, target.folder() + QStringLiteral("/converted.fdb"), testing::clientLibraryPath());

    source.Connect();
    TFbQuery insert(source);
    insert.SQL() << QStringLiteral("INSERT INTO LEGACY VALUES (:ID, :N, :DP, :F, :D, :S, :TX, :BI)");
    // Row 1 puts 12345678.91 in a NUMERIC(15,2), gives D a time of day, has a NUL inside TX and a
    // 70,000-byte BI. Row 2 holds small and extreme values with empty texts and bytes, and row 3
    // is all nulls.
    const std::vector<std::vector<QVariant>> rows = {
        {1, 12345678.91, 0.1 + 0.2, static_cast<double>(0.1f), "2020-01-02 03:04:05.6789",
         QStringLiteral("Gr\u00f6\u00dfe 'x'"), QStringLiteral("fa\u00e7ade\r\n") + QChar(0) + u'!',
         everyByteValue(70000)},
        {2, -0.01, DBL_MIN, static_cast<double>(FLT_MAX), "0001-01-01", QString(), QString(), QByteArray()},
        {3, {}, {}, {}, {}, {}, {}, {}},
    };
    const char* names[] = {"ID", "N", "DP", "F", "D", "S", "TX", "BI"};
    for (const auto& row : rows) {
        for (int i = 0; i < 8; ++i)
            insert.Params().ParamByName(QString::fromLatin1(names[i])).SetValue(row[static_cast<std::size_t>(i)]);
        insert.ExecSQL();
    }
    const QString file = target.folder() + QStringLiteral("/quorra.sql");
    TFbDump backup(&source);
    backup.Options().SetQuoteNames(true);
    // The script is written through the 2.5 client in ISO8859_1, and the source is closed
    // afterwards.
    backup.BackupToFile(file);
    source.Disconnect();

    // The reload goes over UTF8 with Unicode on, as in the round-trip routes.
    targetDb.SetOption(QStringLiteral("Charset"), QStringLiteral("UTF8"));
    targetDb.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("True"));
    TFbDump restore(&targetDb);
    QStringList failures;
    restore.OnError = [&](TDataScript&, const Error& e, const QString& sql, TErrorAction& action) {
        failures << e.message() + QStringLiteral(" in ") + sql.left(200);
        action = eaContinue;
    };
    restore.RestoreFromFile(file);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    targetDb.Commit();
    // The source is switched to UTF8 too, so both sides are read the same way when compared.
    source.SetOption(QStringLiteral("Charset"), QStringLiteral("UTF8"));
    source.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("True"));
    expectSameRows(source, targetDb, QStringLiteral("SELECT * FROM LEGACY ORDER BY ID"));
}

TEST(DumpArrays, RowsAlreadyInTheTargetKeepTheirArrays)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    db.execute({"CREATE TABLE ARR (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER[3], NAME VARCHAR(10))"});
    db.execute({"INSERT INTO ARR (ID, NAME) VALUES (1, 'one')", "INSERT INTO ARR (ID, NAME) VALUES (2, 'two')"});
    auto connection = db.connection();
    testing::putIntegerArray(*connection, "ARR", "A", QStringLiteral("ID = 1"), {10, 20, 30});
    testing::putIntegerArray(*connection, "ARR", "A", QStringLiteral("ID = 2"), {-1, 0, 1});
    TFbDump dump(connection.get());
    // The dump is taken while both rows hold arrays. The target is changed only afterwards.
    dump.Backup();

    // The target as the rebuild leaves it: the rows are there, some changed,
    // one missing.
    db.execute({"UPDATE ARR SET NAME = 'changed'", "DELETE FROM ARR WHERE ID = 2"});
    dump.Restore();
    connection->Commit();
    // Row 1's name is restored and its array kept. Row 2 is inserted again without an array, so
    // its array part comes back as 'none'.
    EXPECT_EQ(testing::column(*connection, "SELECT NAME || ':' || COALESCE(A[1] || ',' || A[2] || ',' || A[3], 'none') "
                                           "FROM ARR ORDER BY ID"),
              (QStringList{"one:10,20,30", "two:none"}));
}

// The table and column names hold doubled quotes and SQL text, and the stored value does too.
TEST(DumpQuoting, InjectionNamesReloadAsDataAndDropNothing)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    const QString table = QStringLiteral("\"a\"\"; DROP TABLE X; --\"");
    const QString column = QStringLiteral("\"b\"\"); DROP TABLE X; --\"");
    db.execute({"CREATE TABLE X (ID INTEGER)", QStringLiteral("CREATE TABLE %1 (%2 VARCHAR(40))").arg(table, column)});
    db.execute(
        {"INSERT INTO X VALUES (1)", QStringLiteral("INSERT INTO %1 VALUES ('x''); DROP TABLE X; --')").arg(table)});
    auto connection = db.connection();
    // Both settings must write the same INSERT, with the names as they are and the value's quote
    // doubled. Each pass restores into the same database.
    for (bool quoteNames : {false, true}) {
        TFbDump dump(connection.get());
        dump.Options().SetGenerateHeader(false);
        dump.Options().SetQuoteNames(quoteNames);
        dump.Options().SetCompleteInsert(true);
        dump.Backup();
        EXPECT_TRUE(dump.SQL().contains(
            QStringLiteral("INSERT INTO %1(%2) VALUES ('x''); DROP TABLE X; --');").arg(table, column)))
            << dump.SQL().join(u'\n').toStdString();
        dump.Restore();
        connection->Commit();
        // X still has its single row after each restore, so none of the embedded DROP text ran.
        EXPECT_EQ(testing::column(*connection, "SELECT COUNT(*) FROM X"), QStringList{"1"});
        EXPECT_EQ(testing::column(*connection, QStringLiteral("SELECT %1 FROM %2").arg(column, table)),
                  QStringList{"x'); DROP TABLE X; --"});
    }
}

// Row 1 holds a 5,000,000-byte blob. Row 2 holds two blobs of 5,500,000 bytes together, and its
// statement is reported at over the 10,485,760-byte limit.
TEST(DumpLimits, RowsUpToTheStatementLimitReloadAndALongerOneStopsTheBackupNamingIt)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    db.execute(
        {"CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, B1 BLOB SUB_TYPE BINARY, B2 BLOB SUB_TYPE BINARY)"});
    auto connection = db.connection();
    connection->Connect();
    {
        TFbQuery insert(*connection);
        insert.SQL() << QStringLiteral("INSERT INTO BIG VALUES (:ID, :B1, :B2)");
        // Each pair is the byte length of B1 and B2 for one row.
        const std::vector<std::pair<qsizetype, qsizetype>> sizes = {{5000000, 0}, {2700000, 2800000}};
        int id = 0;
        for (const auto& [one, two] : sizes) {
            insert.Params().ParamByName("ID").SetValue(++id);
            insert.Params().ParamByName("B1").SetValue(everyByteValue(one));
            insert.Params().ParamByName("B2").SetValue(everyByteValue(two));
            insert.ExecSQL();
        }
    }
    TFbDump dump(connection.get());
    dump.Options().SetGenerateHeader(false);
    // Backup must throw. If it returns, FAIL ends the test.
    try {
        dump.Backup();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(u"Table BIG, column B2, row 2: the row's statement would be 11,"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(u"more than the 10,485,760 bytes Firebird accepts in one statement; the "
                                         u"backup stops before writing this row"))
            << e.message().toStdString();
    }
    ASSERT_EQ(dump.SQL().size(), 3); // empty line, DELETE, row 1
    TFbQuery read(*connection);
    read.SQL() << QStringLiteral("SELECT B1 FROM BIG");
    read.Open();
    // Row 1's bytes are read before the restore so they can be compared with the reloaded row.
    const QByteArray kept = read.Fields(0).AsBytes();
    read.Close();
    dump.Restore();
    connection->Commit();
    read.Open();
    // After the restore only row 1 is left, with all 5,000,000 bytes unchanged, and row 2 is gone.
    EXPECT_EQ(read.Fields(0).AsBytes().size(), 5000000);
    EXPECT_TRUE(read.Fields(0).AsBytes() == kept);
    read.Next();
    EXPECT_TRUE(read.Eof());
    read.Close();
}

} // namespace
} // namespace recodex
