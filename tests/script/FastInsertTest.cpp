// Runs of same-shape INSERTs through one prepared statement: which statements
// the reader takes as plain-literal INSERTs, and the differential check that a
// script run with the fast path on and off leaves two databases with the same
// contents, the same failures (line, message, statement) and the same
// progress, through the connection character sets the dump and its restore
// use.
#include "db/FbQuery.h"
#include "dump/ValueLiteral.h"
#include "sql/SqlParser.h"
#include "script/firebird/FbScript.h"
#include "script/ScriptRunner.h"
#include "script/firebird/FbInsertRun.h"
#include "support/FbTestDatabase.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace recodex;
using recodex::testing::TestDatabase;

namespace {

// --- Reading an INSERT ------------------------------------------------------

struct ReadCase {
    // Names the test and its printed label.
    const char* name;
    const char* sql;
    // The class ReadLiteralInsert must return. For NotPlain and NotInsert rows head and kinds stay
    // empty and are not checked.
    TInsertRead read;
    const char* head; // Plain only
    // One letter a value: N null, E exact, A approximate, T text, B binary,
    // 1 true, 0 false, D the dump's exact double.
    const char* kinds;
};

// Lets gtest print a failing case by name instead of its bytes.
void PrintTo(const ReadCase& row, std::ostream* os) { *os << row.name; }

class ReadInsert : public ::testing::TestWithParam<ReadCase> {};

// Reads one statement. The shape's head and value kinds are compared only when the statement is
// expected to be Plain.
TEST_P(ReadInsert, TakesOnlyPlainLiterals)
{
    const ReadCase& c = GetParam();
    // Starts empty in every case, so nothing read for one row carries into the next.
    std::unique_ptr<TFbParser> lexer;
    TInsertShape shape;
    ASSERT_EQ(ReadLiteralInsert(QString::fromUtf8(c.sql), lexer, shape), c.read);
    if (c.read != TInsertRead::Plain)
        return;
    EXPECT_EQ(shape.head, QString::fromUtf8(c.head));
    QString kinds;
    for (const TInsertLiteral& value : shape.values)
        kinds += QLatin1Char("NEATB10D"[value.kind]);
    EXPECT_EQ(kinds, QString::fromLatin1(c.kinds));
}

// Worked example for every_literal: NULL, 1, -2.50, 1e300, 'a''b', x'00FF', TRUE and false give N
// E E A T B 1 0. The lowest signed 64-bit value is taken, while one past the highest is not.
// Divisions by powers of two give exact doubles; division by three does not. A mantissa wider than
// 53 bits is also refused.
INSTANTIATE_TEST_SUITE_P(
    Statements, ReadInsert,
    ::testing::Values(
        ReadCase{"every_literal", "INSERT INTO T VALUES (NULL, 1, -2.50, 1e300, 'a''b', x'00FF', TRUE, false)",
                 TInsertRead::Plain, "INSERT INTO T VALUES", "NEEATB10"},
        ReadCase{"column_list_and_comments", "insert /* c */ into \"T x\" (A, \"b\") values -- v\n (1, '')",
                 TInsertRead::Plain, "insert /* c */ into \"T x\" (A, \"b\") values", "ET"},
        ReadCase{"minus_apart", "INSERT INTO T VALUES (- 5)", TInsertRead::Plain, "INSERT INTO T VALUES", "E"},
        ReadCase{"lowest_bigint", "INSERT INTO T VALUES (-9223372036854775808)", TInsertRead::Plain,
                 "INSERT INTO T VALUES", "E"},
        ReadCase{"bigint_overflow", "INSERT INTO T VALUES (9223372036854775808)", TInsertRead::NotPlain, "", ""},
        ReadCase{"function", "INSERT INTO T VALUES (UPPER('a'))", TInsertRead::NotPlain, "", ""},
        ReadCase{"exact_doubles",
                 "INSERT INTO T VALUES (CAST(1 AS DOUBLE PRECISION) / 2, CAST(-9007199254740992 AS DOUBLE "
                 "PRECISION) / 4611686018427387904 * 8, cast(3 as double precision))",
                 TInsertRead::Plain, "INSERT INTO T VALUES", "DDD"},
        ReadCase{"cast_to_integer", "INSERT INTO T VALUES (CAST(1 AS INTEGER))", TInsertRead::NotPlain, "", ""},
        ReadCase{"cast_divided_by_three", "INSERT INTO T VALUES (CAST(1 AS DOUBLE PRECISION) / 3)",
                 TInsertRead::NotPlain, "", ""},
        ReadCase{"cast_plus", "INSERT INTO T VALUES (CAST(1 AS DOUBLE PRECISION) + 1)", TInsertRead::NotPlain, "", ""},
        ReadCase{"cast_mantissa_over_53_bits", "INSERT INTO T VALUES (CAST(9007199254740993 AS DOUBLE PRECISION))",
                 TInsertRead::NotPlain, "", ""},
        ReadCase{"concatenation", "INSERT INTO T VALUES ('a' || 'b')", TInsertRead::NotPlain, "", ""},
        ReadCase{"introducer", "INSERT INTO T VALUES (_UTF8 x'41')", TInsertRead::NotPlain, "", ""},
        ReadCase{"x_apart", "INSERT INTO T VALUES (x '41')", TInsertRead::NotPlain, "", ""},
        ReadCase{"odd_hex", "INSERT INTO T VALUES (x'414')", TInsertRead::NotPlain, "", ""},
        ReadCase{"parameter", "INSERT INTO T VALUES (:ID)", TInsertRead::NotPlain, "", ""},
        ReadCase{"marker", "INSERT INTO T VALUES (?)", TInsertRead::NotPlain, "", ""},
        ReadCase{"alternative_quotes", "INSERT INTO T VALUES (q'{a}')", TInsertRead::NotPlain, "", ""},
        ReadCase{"returning", "INSERT INTO T VALUES (1) RETURNING ID", TInsertRead::NotPlain, "", ""},
        ReadCase{"select", "INSERT INTO T SELECT 1 FROM RDB$DATABASE", TInsertRead::NotPlain, "", ""},
        ReadCase{"default_values", "INSERT INTO T DEFAULT VALUES", TInsertRead::NotPlain, "", ""},
        ReadCase{"update", "UPDATE T SET A = 1", TInsertRead::NotInsert, "", ""},
        ReadCase{"update_or_insert", "UPDATE OR INSERT INTO T VALUES (1) MATCHING (A)", TInsertRead::NotInsert, "",
                 ""}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// --- Fast path on and off ---------------------------------------------------

// What a run reports: failures and the position after each statement.
struct RunLog {
    // One entry per failed statement, formatted in runScript with its line, error offset, start
    // position, message and statement text.
    QStringList failures;
    // The script's StartPos after each statement, so both runs must step through the text alike.
    QList<qint64> progress;
    int rowsAffected = 0;
    // Inserts that went through the bound statement, as BoundInserts reports. A run with the fast
    // path off must report 0.
    qint64 bound = 0;
    // Errors the connection's own event saw: a row that fails bound and
    // again as text must reach it once.
    int connectionErrors = 0;
};

// Every value of every row, exactly: doubles as their bits, numerics as
// their scaled integers, text and BLOBs as their bytes.
QStringList contents(TFbConnection& db, const QString& sql)
{
    QStringList rows;
    TFbQuery query(db);
    query.SQL() = QStringList{sql};
    // Runs the select and then walks the cursor until Eof. Rows come in the order the query asks
    // for.
    query.ExecSQL();
    for (; !query.Eof(); query.Next()) {
        QStringList row;
        for (int i = 0; i < query.FieldCount(); ++i) {
            const TFbField& field = query.Fields(i);
            if (field.IsNull()) {
                row << QStringLiteral("NULL");
                continue;
            }
            switch (field.SqlType()) {
            case SQL_DOUBLE:
            // Records the double's bit pattern in hex. A last-bit difference, or -0.0 against 0.0,
            // then shows up, which a decimal string could hide. FLOAT columns are read the same
            // way through AsFloat.
            case SQL_FLOAT: row << QString::number(std::bit_cast<quint64>(field.AsFloat()), 16); break;
            case SQL_TEXT:
            case SQL_VARYING:
            // Text and BLOB columns are compared as hex of their raw bytes, so a difference in
            // character set conversion between the runs cannot pass as equal text.
            case SQL_BLOB: row << QString::fromLatin1(field.AsBytes().toHex()); break;
            // Integers, numerics, dates, times and booleans compare by their text form.
            default: row << field.AsString(); break;
            }
        }
        // One string per row, with the values joined by a bar.
        rows << row.join(u'|');
    }
    return rows;
}

// V has a column of each type the script binds, and W is a small table whose shape the script
// changes. The exception is created before the trigger that raises it. The trigger makes SI = 13
// fail on the server while the row itself is well formed.
const QStringList kSchema{
    QStringLiteral("CREATE EXCEPTION E_BAD 'bad row'"),
    QStringLiteral("CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, BI BIGINT, N18 NUMERIC(18,4), "
                   "N9 NUMERIC(9,2), DP DOUBLE PRECISION, FL FLOAT, D DATE, TM TIME, TS TIMESTAMP, B BOOLEAN, "
                   "VC VARCHAR(40), CH CHAR(10), VU VARCHAR(20) CHARACTER SET UTF8, "
                   "VW VARCHAR(20) CHARACTER SET WIN1252, VN VARCHAR(20) CHARACTER SET NONE, "
                   "OC VARCHAR(16) CHARACTER SET OCTETS, BT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY)"),
    QStringLiteral("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10))"),
    QStringLiteral("CREATE TRIGGER V_BI FOR V BEFORE INSERT AS BEGIN IF (NEW.SI = 13) THEN EXCEPTION E_BAD; END")};

// Writes text the way the dump writes a literal, so the script carries the dump's own forms,
// including its encoding of NUL.
QString textLiteral(const QString& text)
{
    QString out;
    appendText(out, text, TNulForm::Encoded);
    return out;
}

// The same for bytes, through the dump's binary literal writer.
QString binaryLiteral(const QByteArray& bytes)
{
    QString out;
    appendBinary(out, bytes);
    return out;
}

// The values each column of V takes: edge values in turn, and now and then
// (on about one row in four) one that fails or that the fast path leaves to
// the text (SMALLINT 40000 overflows, 13 makes the trigger raise, a 41
// character text is too long, the smallest normal double is refused, a cast,
// a concatenation, an introducer).
struct ColumnValues {
    // Values used on most rows. Rows that pick from rare are chosen in generatedScript.
    QStringList common;
    QStringList rare;
};

// Returns one entry per column of V after ID, in V's column order. INSERT INTO V VALUES has no
// column list, so adding a column to V needs an entry here at the same position.
std::vector<ColumnValues> columnValues(bool unicode)
{
    // Cyrillic and an emoji only where the connection is UTF8. The other character sets get
    // accented Latin text and the euro sign.
    const QString accented = unicode ? QStringLiteral("'Жёлтый é€ 😀'") : QStringLiteral("'é€ ü'");
    // Doubles in the form the dump writes them, next to hand-written forms such as 123.456e2 and
    // 0.1e1. Denormals, the largest double and negative zero are included.
    const auto real = [](double value) {
        QString out;
        appendDouble(out, value);
        return out;
    };
    const auto single = [](float value) {
        QString out;
        appendFloat(out, value);
        return out;
    };
    // Examples: -922337203685477.5808 is the lowest BIGINT at scale 4 for NUMERIC(18,4).
    // 12345678.9 needs more digits than NUMERIC(9,2) holds. The 40 x's fill VARCHAR(40) and the 41
    // y's exceed it. Thirty-two hex digits make sixteen bytes, the full size of the OCTETS column.
    return {
        {{"0", "-32768", "32767", "NULL", "- 7"}, {"13", "40000"}},
        {{"-9223372036854775808", "9223372036854775807", "0", "NULL", "-1"}, {}},
        {{"-922337203685477.5808", "922337203685477.5807", "0.0001", "-0.0500", "NULL", "1.23456", "5", "-0.00005"},
         {}},
        {{"1234567.89", "-0.01", "0.005", "NULL", "-0.015", "2"}, {"12345678.9"}},
        {{real(0.0),
          real(0.1),
          real(1e300),
          real(-3.14159),
          "1e-300",
          "1.7976931348623157e308",
          "123.456e2",
          "NULL",
          "0.1e1",
          "7",
          "-1.5E-5",
          "2E+3",
          real(1.0 / 3.0),
          real(0.1 + 0.2),
          real(std::acos(-1.0)),
          real(-1e-310),
          real(std::numeric_limits<double>::max()),
          real(std::numeric_limits<double>::denorm_min()),
          real(std::numeric_limits<double>::min()),
          real(-123.45678901234567),
          real(123456789.123456789)},
         {real(-0.0), "2.2250738585072014e-308", "CAST(1 AS DOUBLE PRECISION) / 3"}},
        {{single(0.1f), single(-2.5f), "1.5e0", "NULL", "3.4e38", "16777217", single(1.0f / 3.0f),
          single(std::numeric_limits<float>::max()), single(std::numeric_limits<float>::min()), single(-1e-40f)},
         {"CAST(16777217 AS DOUBLE PRECISION)"}},
        {{"'0001-01-01'", "'9999-12-31'", "'2024-02-29'", "NULL"}, {"'2023-02-29'"}},
        {{"'00:00:00'", "'23:59:59.9999'", "'12:34:56.0001'", "NULL"}, {}},
        {{"'0001-01-01 00:00:00'", "'9999-12-31 23:59:59.9999'", "'2020-01-01 12:00:00.1234'", "NULL", "'2020-01-01'"},
         {}},
        {{"TRUE", "FALSE", "NULL"}, {"'true'", "1"}},
        {{"''", "'it''s'", "''''", "'  trailing  '", "'" + QString(40, u'x') + "'", "NULL", "1.50", "-3"},
         {"'" + QString(41, u'y') + "'", accented}},
        {{"'abc'", "''", "NULL", "' a'"}, {"'é'"}},
        {{"'x'", "NULL", "'é'", "x'41'"}, {accented, "x'C3A9'", "x'FF'"}},
        {{"'x'", "NULL", "'é'", "x'E9'"}, {"'€'"}},
        {{"'x'", "NULL", "'é'", "x'E9FF00'"}, {}},
        {{"x'00FF'", "''", "NULL", "x'" + QString(32, u'A') + "'"}, {"x''", "'abc'"}},
        {{"'text'", "NULL", "'é'", "''", "x'4142'"},
         {textLiteral(QString(20000, u'l')), textLiteral(QStringLiteral("nul\u0000in")), accented}},
        {{"x'00010203'", "NULL", "''", "'plain'"}, {binaryLiteral(QByteArray(70000, '\x5A'))}},
    };
}

// Builds the same text for both runs: 240 rows of V with extra statements every 40th row, then W's
// shape changes at the end.
QString generatedScript(bool unicode)
{
    const std::vector<ColumnValues> values = columnValues(unicode);
    QStringList lines;
    int w = 0;
    for (int row = 1; row <= 240; ++row) {
        // Every 23rd row repeats an earlier key and fails.
        const int id = row % 23 == 0 ? row - 5 : row;
        QStringList literals{QString::number(id)};
        for (std::size_t c = 0; c < values.size(); ++c) {
            const ColumnValues& column = values[c];
            // Picks a value from row and column. The multiplier differs per column, so columns do
            // not cycle in step. Example: row 1, column 0 gives pick 3, which is common[3 % 5],
            // "NULL" for SI.
            const int pick = row * (int(c) + 3) + int(c);
            // A rare value is used only where the column has any. Example: row 71, column 0 gives
            // 355 % 71 == 0, and pick 213 % 2 selects "40000", which overflows SMALLINT.
            if (!column.rare.isEmpty() && (row * 5 + int(c) * 11) % 71 == 0)
                literals << column.rare[pick % column.rare.size()];
            else
                literals << column.common[pick % column.common.size()];
        }
        lines << QStringLiteral("INSERT INTO V VALUES (%1);").arg(literals.join(QStringLiteral(", ")));
        // Runs on rows 40, 80 … 240. Each time it adds a V insert with a column list and keys far
        // above 240, the same shape with a function call, a lower-case W insert, a repeated W key,
        // and a value too long for VARCHAR(10).
        if (row % 40 == 0) {
            // Another shape, another table, then back.
            lines << QStringLiteral("INSERT INTO V (ID, VC) VALUES (%1, 'listed');").arg(10000 + row);
            lines << QStringLiteral("INSERT INTO V (ID, VC) VALUES (%1, UPPER('called'));").arg(20000 + row);
            lines << QStringLiteral("insert into W values (%1, 'w');").arg(++w);
            lines << QStringLiteral("INSERT INTO W VALUES (%1, 'w');").arg(w);
            lines << QStringLiteral("INSERT INTO W VALUES (%1, 'too long value');").arg(++w);
        }
    }
    // A data-definition statement on a table the run inserted into, then rows
    // of its new shape.
    lines << QStringLiteral("INSERT INTO W VALUES (%1, 'last');").arg(++w);
    // After this, rows shaped for the old W and for the new one follow. A run that kept W's shape
    // from before the ALTER or the DROP would then differ from the slow run.
    lines << QStringLiteral("ALTER TABLE W ADD C2 INTEGER;");
    lines << QStringLiteral("INSERT INTO W VALUES (%1, 'wider', 2);").arg(++w);
    lines << QStringLiteral("INSERT INTO W VALUES (%1, 'narrow');").arg(++w);
    lines << QStringLiteral("DROP TABLE W;");
    lines << QStringLiteral("INSERT INTO W VALUES (1, 'gone');");
    // Lines end in CR LF, the last one included, so the positions reported in progress and
    // failures count those bytes.
    return lines.join(QLatin1String("\r\n")) + QStringLiteral("\r\n");
}

// Connects with the given character set, runs the text with the fast path on or off, and returns
// what the run reported. It commits at the end.
RunLog runScript(const TestDatabase& database, const QString& charset, bool unicode, const QString& text, bool fast)
{
    auto connection = database.connection(charset, unicode);
    TFbScript script(connection.get());
    script.SetFastInsert(fast);
    RunLog log;
    // Counts every error the connection's own handler sees, to check that a row failing both bound
    // and as text is reported once.
    connection->OnError = [&log](TFbConnection&, const EFbError&, bool&) { ++log.connectionErrors; };
    QByteArray bytes = text.toUtf8();
    // Feeds the script as UTF-8 bytes led by a byte order mark, the same bytes for the slow and
    // the fast run.
    bytes.prepend("\xEF\xBB\xBF");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    runScriptStatements(
        script, buffer, false,
        [&](const TStatementFailure& failure) {
            // Takes ErrorOffset and StartPos at the moment of the failure, so both runs must also
            // agree on where each error lies.
            log.failures << QStringLiteral("%1 at %2 (%3): %4 [%5]")
                                .arg(failure.line)
                                .arg(script.ErrorOffset())
                                .arg(script.StartPos())
                                .arg(failure.message, failure.statement);
        },
        [&](const TDataScript& sender) { log.progress << sender.StartPos(); });
    log.rowsAffected = script.RowsAffected();
    log.bound = script.BoundInserts();
    TFbTransaction& transaction = script.ScriptTransaction();
    // Commits the open work so that the later read through a separate connection sees the rows.
    if (transaction.Active())
        transaction.Commit();
    return log;
}

struct ConnectionCase {
    const char* charset;
    bool unicode;
};

void PrintTo(const ConnectionCase& row, std::ostream* os) { *os << row.charset; }

class FastInsertDifferential : public ::testing::TestWithParam<ConnectionCase> {};

// Two UTF8 databases get the same schema and script, one without the fast path and one with it.
// The test then compares the runs' logs and the stored rows.
TEST_P(FastInsertDifferential, SameContentsFailuresAndProgress)
{
    const ConnectionCase& c = GetParam();
    TestDatabase slowDb(QStringLiteral("UTF8"), QStringLiteral("slow"));
    TestDatabase fastDb(QStringLiteral("UTF8"), QStringLiteral("fast"));
    RECODEX_REQUIRE_DATABASE(slowDb);
    RECODEX_REQUIRE_DATABASE(fastDb);
    slowDb.execute(kSchema);
    fastDb.execute(kSchema);
    const QString text = generatedScript(c.unicode);

    const RunLog slow = runScript(slowDb, QString::fromLatin1(c.charset), c.unicode, text, false);
    const RunLog fast = runScript(fastDb, QString::fromLatin1(c.charset), c.unicode, text, true);

    // Guards keep the check meaningful: the fast path must really have been used, and the script
    // must really have produced failures.
    EXPECT_EQ(slow.bound, 0);
    EXPECT_GT(fast.bound, 100) << "the fast path was hardly used";
    EXPECT_EQ(fast.failures, slow.failures);
    EXPECT_GT(slow.failures.size(), 20) << "the script is meant to fail on some rows";
    EXPECT_EQ(fast.progress, slow.progress);
    EXPECT_EQ(fast.rowsAffected, slow.rowsAffected);
    EXPECT_EQ(fast.connectionErrors, slow.connectionErrors);

    auto slowRead = slowDb.connection(QStringLiteral("UTF8"), true);
    auto fastRead = fastDb.connection(QStringLiteral("UTF8"), true);
    slowRead->Connect();
    fastRead->Connect();
    const QString select = QStringLiteral("SELECT * FROM V ORDER BY ID");
    const QStringList expected = contents(*slowRead, select);
    EXPECT_GT(expected.size(), 100);
    const QStringList actual = contents(*fastRead, select);
    // Stops on a size mismatch before the loop indexes actual by expected's size.
    ASSERT_EQ(actual.size(), expected.size());
    // Compares as std::string, so gtest prints a differing row as readable text with its index.
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "row " << i;
}

// The unicode flag is set only for UTF8, which selects the Cyrillic and emoji text. The three
// single-byte sets get text they can hold.
INSTANTIATE_TEST_SUITE_P(Charsets, FastInsertDifferential,
                         ::testing::Values(ConnectionCase{.charset = "NONE", .unicode = false},
                                           ConnectionCase{.charset = "ISO8859_1", .unicode = false},
                                           ConnectionCase{.charset = "WIN1252", .unicode = false},
                                           ConnectionCase{.charset = "UTF8", .unicode = true}),
                         [](const ::testing::TestParamInfo<ConnectionCase>& row) {
                             return std::string(row.param.charset);
                         });

// Client-side commands between the rows: a reconnect with another character
// set or dialect drops the prepared statement with its attachment.
struct CommandCase {
    const char* name;
    const char* charset;
    const char* script;
};

void PrintTo(const CommandCase& row, std::ostream* os) { *os << row.name; }

class FastInsertCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FastInsertCommands, SameContentsAndFailures)
{
    const CommandCase& c = GetParam();
    // NUMERIC(9,2) lets the dialect case show how a decimal literal is stored.
    const QStringList schema{QStringLiteral("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10), "
                                            "N NUMERIC(9,2))")};
    TestDatabase slowDb(QStringLiteral("UTF8"), QStringLiteral("slow"));
    TestDatabase fastDb(QStringLiteral("UTF8"), QStringLiteral("fast"));
    RECODEX_REQUIRE_DATABASE(slowDb);
    RECODEX_REQUIRE_DATABASE(fastDb);
    slowDb.execute(schema);
    fastDb.execute(schema);
    const QString text = QString::fromUtf8(c.script);
    const RunLog slow = runScript(slowDb, QString::fromLatin1(c.charset), false, text, false);
    const RunLog fast = runScript(fastDb, QString::fromLatin1(c.charset), false, text, true);
    // Requires only that some rows were bound, since these scripts are short and each command may
    // end a run of same-shape rows.
    EXPECT_GT(fast.bound, 0);
    EXPECT_EQ(fast.failures, slow.failures);
    EXPECT_EQ(fast.progress, slow.progress);
    EXPECT_EQ(fast.connectionErrors, slow.connectionErrors);
    auto slowRead = slowDb.connection(QStringLiteral("UTF8"), true);
    auto fastRead = fastDb.connection(QStringLiteral("UTF8"), true);
    slowRead->Connect();
    fastRead->Connect();
    const QString select = QStringLiteral("SELECT * FROM W ORDER BY ID");
    const QStringList expected = contents(*slowRead, select);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(contents(*fastRead, select), expected);
}

// set_names switches from WIN1252 to UTF8 before text WIN1252 cannot hold. dialect_1 changes how
// 2.255 and 0.125 are read into NUMERIC(9,2). The savepoint case rolls back W row 3, reinserts key
// 3, and fails on it once more. The last case adds a defaulted column, then drops S, so the later
// insert naming S fails.
INSTANTIATE_TEST_SUITE_P(
    Scripts, FastInsertCommands,
    ::testing::Values(
        CommandCase{"set_names", "WIN1252",
                    "INSERT INTO W VALUES (1, 'é€', 1.5);\nINSERT INTO W VALUES (2, 'ü', 2);\nCOMMIT;\n"
                    "SET NAMES UTF8;\nINSERT INTO W VALUES (3, 'é€', 3.25);\nINSERT INTO W VALUES (4, 'Жё', 4);\n"},
        CommandCase{"dialect_1", "UTF8",
                    "INSERT INTO W VALUES (1, 'a', 1.255);\nCOMMIT;\nSET SQL DIALECT 1;\n"
                    "INSERT INTO W VALUES (2, 'b', 2.255);\nINSERT INTO W VALUES (3, 'c', 0.125);\n"},
        CommandCase{"interleaved_tables_and_savepoints", "UTF8",
                    "CREATE TABLE D (ID INTEGER, W_ID INTEGER);\nINSERT INTO W VALUES (1, 'a', 1);\n"
                    "INSERT INTO D VALUES (10, 1);\nINSERT INTO W VALUES (2, 'b', 2);\nSAVEPOINT S1;\n"
                    "INSERT INTO W VALUES (3, 'c', 3);\nINSERT INTO D VALUES (11, 3);\nROLLBACK TO SAVEPOINT S1;\n"
                    "INSERT INTO W VALUES (3, 'd', 4);\nINSERT INTO W VALUES (3, 'e', 5);\nDROP TABLE D;\n"
                    "INSERT INTO W VALUES (6, 'f', 6);\n"},
        CommandCase{"column_added_with_default_between_rows", "UTF8",
                    "INSERT INTO W (ID, S) VALUES (1, 'a');\nINSERT INTO W (ID, S) VALUES (2, 'b');\nCOMMIT;\n"
                    "ALTER TABLE W ADD C INTEGER DEFAULT 7 NOT NULL;\nINSERT INTO W (ID, S) VALUES (3, 'c');\n"
                    "INSERT INTO W (ID, S) VALUES (4, 'd');\nCOMMIT;\nALTER TABLE W DROP S;\n"
                    "INSERT INTO W (ID, S) VALUES (5, 'e');\nINSERT INTO W (ID) VALUES (6);\n"}),
    [](const ::testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

} // namespace
