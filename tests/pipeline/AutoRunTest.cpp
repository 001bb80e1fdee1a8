// "auto" end to end on a legacy database: ISO8859_1, WIN1252 and NONE columns
// with accented text, keys, a trigger, a view and a procedure. Every value
// reads back through UTF8 (fb's client) as it read before through the
// legacy connection, the database takes fb's on-disk structure, and the
// original is kept. With fb/ laid out for Firebird 5.0 when it is available.
#include "support/RebuildFixture.h"
#include "support/FirebirdReleases.h"

#include "db/FbQuery.h"

#include <QProcess>
#include <QRegularExpression>

namespace recodex {
namespace {

using testing::kInstalledGbak;
using testing::kInstalledGfix;

using testing::rowsOf;

struct Reading {
    QStringList customers, orders, cities, procedure, generator;
    bool operator==(const Reading&) const = default;
};

Reading readAll(TFbConnection& db)
{
    Reading r;
    r.customers = rowsOf(db, "CUSTOMERS", "CODE");
    r.orders = rowsOf(db, "ORDERS", "ID");
    r.cities = rowsOf(db, "CUSTOMER_CITIES", "CODE");
    r.procedure = testing::column(db, "SELECT N FROM ORDER_COUNT('MÜL')");
    // Not in the data script: auto's step 4, which leaves the rows out of its
    // rebuild, must still carry it.
    r.generator = testing::column(db, "SELECT GEN_ID(ORDER_IDS, 0) FROM RDB$DATABASE");
    return r;
}

class AutoRunTest : public testing::RebuildFixture {
protected:
    void convertAndCompare(const std::vector<Step>& steps, const QStringList& successLines, int dialect = 3);

    void makeLegacySchema(int dialect)
    {
        QStringList statements;
        for (const char* statement :
             {"CREATE DOMAIN CITY_NAME AS VARCHAR(30) CHARACTER SET WIN1252",
              "CREATE TABLE CUSTOMERS (CODE VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
              "CITY CITY_NAME, NOTE VARCHAR(20) CHARACTER SET NONE)",
              "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER VARCHAR(10) REFERENCES "
              "CUSTOMERS (CODE) ON UPDATE CASCADE, ITEM VARCHAR(40), ITEM_UPPER VARCHAR(40))",
              "CREATE INDEX CUSTOMERS_NAME ON CUSTOMERS (NAME)",
              "CREATE TRIGGER ORDERS_BI FOR ORDERS BEFORE INSERT AS BEGIN NEW.ITEM_UPPER = UPPER(NEW.ITEM); END",
              "CREATE GENERATOR ORDER_IDS", "SET GENERATOR ORDER_IDS TO 41",
              "CREATE VIEW CUSTOMER_CITIES AS SELECT CODE, CITY FROM CUSTOMERS",
              "CREATE PROCEDURE ORDER_COUNT (C VARCHAR(10)) RETURNS (N INTEGER) AS BEGIN "
              "SELECT COUNT(*) FROM ORDERS WHERE CUSTOMER = :C INTO :N; SUSPEND; END",
              "INSERT INTO CUSTOMERS VALUES ('MÜL', 'Jürgen Müller', 'München', 'café')",
              "INSERT INTO CUSTOMERS VALUES ('GAR', 'José García', 'Málaga', 'niño')",
              "INSERT INTO CUSTOMERS VALUES ('LEF', 'Hélène Lefèvre', 'Besançon', NULL)",
              "INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (1, 'MÜL', 'Bücher')",
              "INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (2, 'MÜL', 'Crème brûlée')",
              "INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (3, 'GAR', 'Piñatas')"})
            statements << QString::fromUtf8(statement);
        createDatabase(database, statements, dialect);
    }
};

// Runs the steps on the legacy database, with fb/ laid out for 5.0 when it is
// there, and compares every value before and after.
void AutoRunTest::convertAndCompare(const std::vector<Step>& steps, const QStringList& successLines, int dialect)
{
    makeLegacySchema(dialect);
    int major = 12, minor = 0;
    const testing::FirebirdRelease fb50 = testing::firebird50();
    if (fb50.ok()) {
        QProcess use;
        use.start(qEnvironmentVariable("RECODEX_SOURCE_DIR") + "/scripts/use-firebird.sh", {fb50.root, program.cur()});
        ASSERT_TRUE(use.waitForFinished(60000));
        ASSERT_EQ(use.exitCode(), 0) << use.readAllStandardError().toStdString();
        major = 13;
        minor = 1;
    }
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));

    Reading before;
    {
        TFbConnection db;
        testing::configureConnection(db, database, "ISO8859_1", false);
        db.Connect();
        before = readAll(db);
        EXPECT_EQ(db.OdsVersion().Major, 12);
        db.Disconnect();
    }
    ASSERT_EQ(before.customers.size(), 3);
    ASSERT_EQ(before.generator, QStringList{"41"});
    const QByteArray bytesBefore = testing::FileState::of(database).bytes;

    TConverter& converter = start();
    for (Step step : steps)
        ASSERT_EQ(converter.click(step), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty());
    QStringList successes;
    for (const QString& line : view.log)
        if (line.endsWith(" succeed!"))
            successes << line;
    EXPECT_EQ(successes, successLines);
    // Each step says what it took, and auto the whole run.
    QStringList timed;
    const QRegularExpression duration(QStringLiteral("^(step [1-5]|check|verification|auto): \\d+\\.\\d s$"));
    for (const QString& line : view.log)
        if (duration.match(line).hasMatch())
            timed << line.section(u':', 0, 0);
    const bool autoRun = steps == std::vector<Step>{Step::Auto};
    QStringList expectedTimed;
    for (const QString& line : successLines)
        expectedTimed << QStringLiteral("step %1").arg(line.startsWith("pre")      ? 1
                                                       : line.startsWith("backup") ? 2
                                                       : line.startsWith("utf8")   ? 3
                                                       : line.startsWith("clean")  ? 4
                                                                                   : 5);
    if (autoRun)
        expectedTimed << "auto";
    EXPECT_EQ(timed, expectedTimed);
    // Only auto's step 4 leaves the rows to step 5.
    EXPECT_EQ(view.log.filter("rebuilt without the table rows").size(), autoRun ? 1 : 0);
    // Only auto's step 3 leaves the index over a converted column to step 5,
    // which builds it from the reloaded rows; alone, step 3 rebuilds it.
    EXPECT_EQ(view.log
                  .filter(QRegularExpression("^switched off index CUSTOMERS_NAME of CUSTOMERS: step 5 builds "
                                             "it from the reloaded rows"))
                  .size(),
              autoRun ? 1 : 0)
        << view.log.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(database + ".indexes-off.json"));
    started.reset();

    TFbConnection after;
    testing::configureConnection(after, database, "UTF8", true);
    after.SetOption("ClientLibrary", program.fbPath("libfbclient.so"));
    after.Connect();
    EXPECT_EQ(readAll(after), before);
    EXPECT_EQ(after.OdsVersion().Major, major);
    EXPECT_EQ(after.OdsVersion().Minor, minor);
    EXPECT_EQ(after.DatabaseDialect(), dialect);
    EXPECT_EQ(testing::column(after, "SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                                     "WHERE RDB$INDEX_NAME = 'CUSTOMERS_NAME'"),
              QStringList{"0"});
    // The trigger still fires, and the keys still hold.
    after.ExecuteDirect("INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (4, 'LEF', 'Crêpes')");
    EXPECT_EQ(testing::column(after, "SELECT ITEM_UPPER FROM ORDERS WHERE ID = 4"), QStringList{"CRÊPES"});
    EXPECT_THROW(after.ExecuteDirect("INSERT INTO ORDERS (ID, CUSTOMER) VALUES (5, 'NOBODY')"), Error);
    after.Disconnect();

    // The database as it was before the conversion is still there, byte for
    // byte: no tool, no check and no verification has opened it.
    EXPECT_TRUE(testing::FileState::of(database + ".original").bytes == bytesBefore);
    TFbConnection original;
    testing::configureConnection(original, database + ".original", "ISO8859_1", false);
    original.Connect();
    EXPECT_EQ(readAll(original), before);
    original.Disconnect();
}

TEST_F(AutoRunTest, EveryValueReadsBackThroughUtf8AsItReadBefore)
{
    convertAndCompare({Step::Auto}, {"pre convert succeed!", "backup succeed!", "utf8 succeed!", "clean succeed!",
                                     "restore succeed!"});
    EXPECT_EQ(view.stepProgress, 5);
}

// A dialect 1 database made by Firebird 3.0: step 3 changes its domains and
// step 5 sets its keys and triggers aside in dialect 1, naming them bare.
TEST_F(AutoRunTest, DialectOneDatabaseConvertsInItsDialect)
{
    convertAndCompare({Step::Auto},
                      {"pre convert succeed!", "backup succeed!", "utf8 succeed!", "clean succeed!",
                       "restore succeed!"},
                      1);
}

// The rebuild steps around the conversion of the column definitions carry
// the data on their own: what auto does without the text dump.
TEST_F(AutoRunTest, StepsOneThreeAndFourCarryEveryValue)
{
    convertAndCompare({Step::PreConvert, Step::Utf8, Step::Clean},
                      {"pre convert succeed!", "utf8 succeed!", "clean succeed!"});
}

} // namespace
} // namespace recodex
