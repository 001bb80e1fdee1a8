// Steps 2 and 5 on real databases: the script quorra.sql in its two
// encodings and what each restore reads back, the restore of a database
// whose foreign keys cascade and whose triggers change values and take
// generator values (everything as before afterwards), restores that fail
// (rolled back whole, no success line, keys and triggers back), what an
// earlier restore left set aside, and the log lines of the steps.
#include "support/RebuildFixture.h"

#include "common/TextLines.h"
#include "pipeline/JournalFile.h"
#include "pipeline/ReloadWrites.h"
#include "pipeline/SetAsideFile.h"
#include "support/FirebirdReleases.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

namespace recodex {
namespace {

// The log with each step's time as "step N: T s", which varies from run to run.
QStringList timesMasked(QStringList log)
{
    static const QRegularExpression duration(QStringLiteral("^(step \\d): \\d+\\.\\d s$"));
    for (QString& line : log)
        line.replace(duration, QStringLiteral("\\1: T s"));
    return log;
}

using testing::column;
using testing::configureConnection;
using testing::kInstalledGbak;
using testing::kInstalledGfix;
using testing::rowsOf;
using testing::separatorLine;

// Foreign keys with their rules and columns, triggers with their states and
// generators with their values, read straight from the catalog.
struct Catalog {
    QStringList keys, triggers, generators;
    bool operator==(const Catalog&) const = default;
};

Catalog catalogOf(TFbConnection& db)
{
    Catalog c;
    c.keys = column(db,
                    "SELECT TRIM(rc.RDB$CONSTRAINT_NAME) || '|' || TRIM(rc.RDB$CONSTRAINT_TYPE) || '|' || "
                    "TRIM(rc.RDB$RELATION_NAME) || '|' || TRIM(rc.RDB$INDEX_NAME) || '|' || "
                    "COALESCE(i.RDB$INDEX_TYPE, 0) || '|' || COALESCE(TRIM(ref.RDB$UPDATE_RULE), '') || '|' || "
                    "COALESCE(TRIM(ref.RDB$DELETE_RULE), '') || '|' || COALESCE(TRIM(ref.RDB$CONST_NAME_UQ), '') || "
                    "'|' || (SELECT LIST(TRIM(s.RDB$FIELD_NAME)) FROM RDB$INDEX_SEGMENTS s "
                    "WHERE s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME) "
                    "FROM RDB$RELATION_CONSTRAINTS rc JOIN RDB$INDICES i ON i.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                    "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
                    "LEFT JOIN RDB$REF_CONSTRAINTS ref ON ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
                    "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY rc.RDB$CONSTRAINT_NAME");
    c.triggers = column(db, "SELECT TRIM(RDB$TRIGGER_NAME) || '|' || TRIM(RDB$RELATION_NAME) || '|' || "
                            "COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$TRIGGER_NAME");
    for (const QString& name : column(db, "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"))
        c.generators << name + "=" +
                            column(db, QString("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(name)).value(0);
    return c;
}

class DataStepsTest : public testing::RebuildFixture {
protected:
    void SetUp() override
    {
        RebuildFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeSettings(kInstalledGfix, kInstalledGbak);
        script = dataDir + "quorra.sql";
        setAsideFile = SetAsideFileName(database);
        forcedWritesFile = ForcedWritesFileName(QFileInfo(database).absoluteFilePath());
    }

    // A connection to the database as the converted database reads (UTF8),
    // through fb/'s client once the database has its on-disk structure.
    std::unique_ptr<TFbConnection> open()
    {
        auto db = std::make_unique<TFbConnection>();
        configureConnection(*db, database, "UTF8", true);
        if (!readerLibrary.isEmpty())
            db->SetOption("ClientLibrary", readerLibrary);
        db->Connect();
        return db;
    }
    bool forcedWrites()
    {
        auto db = open();
        const bool on = db->ForcedWrites();
        db->Disconnect();
        return on;
    }
    void setForcedWrites(bool on)
    {
        TFbConnection db;
        configureConnection(db, database, "UTF8", true);
        if (!readerLibrary.isEmpty())
            db.SetOption("ClientLibrary", readerLibrary);
        db.SetOption("ForcedWrites", on ? "True" : "False");
        db.Connect();
        db.Disconnect();
    }
    void execute(const QStringList& statements)
    {
        auto db = open();
        for (const QString& statement : statements)
            db->ExecuteDirect(statement);
        db->Disconnect();
    }

    // Parent and child under ON DELETE CASCADE and ON UPDATE CASCADE (the
    // child's name sorts first, so its rows are loaded before the parent's
    // DELETE line), a table that references itself with a row that points at
    // a later one, BEFORE INSERT triggers that take generator values and
    // change values, and a trigger that is inactive.
    void makeFamilyDatabase()
    {
        createDatabase(database,
                       {"CREATE TABLE B_PARENT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
                        "CREATE TABLE A_CHILD (ID INTEGER NOT NULL PRIMARY KEY, PARENT_ID INTEGER, NOTE VARCHAR(30), "
                        "CONSTRAINT FK_CHILD_PARENT FOREIGN KEY (PARENT_ID) REFERENCES B_PARENT (ID) "
                        "ON DELETE CASCADE ON UPDATE CASCADE)",
                        "CREATE TABLE C_EMPLOYEE (ID INTEGER NOT NULL PRIMARY KEY, BOSS INTEGER, NAME VARCHAR(20), "
                        "CONSTRAINT FK_BOSS FOREIGN KEY (BOSS) REFERENCES C_EMPLOYEE (ID))",
                        "CREATE GENERATOR G_CHILD", "SET GENERATOR G_CHILD TO 100",
                        "CREATE TRIGGER A_CHILD_BI FOR A_CHILD ACTIVE BEFORE INSERT AS BEGIN "
                        "NEW.ID = GEN_ID(G_CHILD, 1); NEW.NOTE = 'set by the trigger'; END",
                        "CREATE TRIGGER C_EMPLOYEE_BI FOR C_EMPLOYEE ACTIVE BEFORE INSERT AS BEGIN "
                        "NEW.NAME = UPPER(NEW.NAME); END",
                        "CREATE TRIGGER B_PARENT_AI FOR B_PARENT INACTIVE AFTER INSERT AS BEGIN "
                        "UPDATE B_PARENT SET NAME = 'touched' WHERE ID = NEW.ID; END",
                        "INSERT INTO B_PARENT VALUES (1, 'Müller')", "INSERT INTO B_PARENT VALUES (2, 'García')",
                        "INSERT INTO A_CHILD (PARENT_ID) VALUES (1)", "INSERT INTO A_CHILD (PARENT_ID) VALUES (1)",
                        "INSERT INTO A_CHILD (PARENT_ID) VALUES (2)",
                        "UPDATE A_CHILD SET NOTE = 'edited' WHERE ID = 101",
                        "INSERT INTO C_EMPLOYEE VALUES (1, NULL, 'anna')",
                        "UPDATE C_EMPLOYEE SET NAME = 'Anna Lower' WHERE ID = 1",
                        "INSERT INTO C_EMPLOYEE VALUES (2, NULL, 'bob')",
                        "UPDATE C_EMPLOYEE SET BOSS = 2 WHERE ID = 1"});
    }

    struct Family {
        QStringList children, parents, employees;
        Catalog catalog;
        bool operator==(const Family&) const = default;
        friend void PrintTo(const Family& f, std::ostream* os)
        {
            const Catalog& c = f.catalog;
            *os << "\n"
                << (f.children + f.parents + f.employees + c.keys + c.triggers + c.generators)
                       .join(QStringLiteral("\n"))
                       .toStdString();
        }
    };
    Family readFamily()
    {
        auto db = open();
        Family f{rowsOf(*db, "A_CHILD", "ID"), rowsOf(*db, "B_PARENT", "ID"), rowsOf(*db, "C_EMPLOYEE", "ID"),
                 catalogOf(*db)};
        db->Disconnect();
        return f;
    }

    // The log's lines from `first` on.
    QStringList logFrom(const QString& first) const
    {
        const qsizetype at = view.log.indexOf(first);
        return at < 0 ? QStringList() : view.log.mid(at);
    }

    QString script, setAsideFile, forcedWritesFile;
    QString readerLibrary; // empty: the installed client
};

// --- the four ways of "remove null" ------------------------------------------

struct NullCase {
    const char* name;
    bool writeTicked, readTicked;
    QStringList expected; // TXT of rows 1 to 5 after steps 2 and 5
};

void PrintTo(const NullCase& row, std::ostream* os) { *os << row.name; }

class RemoveNullTest : public DataStepsTest, public ::testing::WithParamInterface<NullCase> {};

const QString kNul(QChar(u'\0'));

// Step 2 reads through ISO8859_1 (the settings' Charset); step 5 writes through
// UTF8 into a UTF8 column, which also takes what a wrong decoding makes.
TEST_P(RemoveNullTest, ScriptIsWrittenAndReadBackAsTheBoxSays)
{
    createDatabase(database,
                   {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40) CHARACTER SET UTF8)",
                    "INSERT INTO T VALUES (1, 'Müller')", "INSERT INTO T VALUES (2, 'a' || ASCII_CHAR(0) || 'b')",
                    "INSERT INTO T VALUES (3, 'x' || ASCII_CHAR(13) || 'y')",
                    "INSERT INTO T VALUES (4, 'x' || ASCII_CHAR(10) || 'y')",
                    "INSERT INTO T VALUES (5, 'x' || ASCII_CHAR(13) || ASCII_CHAR(0) || ASCII_CHAR(10) || 'y')"});
    TConverter& converter = start();
    view.removeNull = GetParam().writeTicked;
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();

    const QByteArray bytes = readFileBytes(script);
    if (GetParam().writeTicked) {
        // UTF-8 with its mark, the NULs gone and nothing else changed: the
        // breaks inside values are the bytes they were.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF-- Recodex version: "));
        EXPECT_TRUE(bytes.endsWith("\r\n\r\nDELETE FROM \"T\";\r\n"
                                   "INSERT INTO \"T\" VALUES (1, 'M\xC3\xBCller');\r\n"
                                   "INSERT INTO \"T\" VALUES (2, 'ab');\r\n"
                                   "INSERT INTO \"T\" VALUES (3, 'x\ry');\r\n"
                                   "INSERT INTO \"T\" VALUES (4, 'x\ny');\r\n"
                                   "INSERT INTO \"T\" VALUES (5, 'x\r\ny');\r\n"
                                   "\r\n"
                                   "-- Recodex data end: row counts of 1 table\r\n"
                                   "-- \"T\" 5\r\n"
                                   "-- Recodex data end: 1 table, 6 statements\r\n"))
            << bytes.toStdString();
    } else {
        // The dump's own file: the ANSI code page, no mark, breaks inside
        // values as they are, NULs kept.
        EXPECT_TRUE(bytes.startsWith("-- Recodex version: "));
        EXPECT_TRUE(bytes.contains("INSERT INTO \"T\" VALUES (1, 'M\xFCller');\r\n"));
        EXPECT_TRUE(bytes.contains("INSERT INTO \"T\" VALUES (3, 'x\ry');\r\n"));
        EXPECT_TRUE(bytes.contains("INSERT INTO \"T\" VALUES (4, 'x\ny');\r\n"));
    }

    view.removeNull = GetParam().readTicked;
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_EQ(view.log.last(3 + 1).first(), "restore succeed!");
    auto db = open();
    EXPECT_EQ(column(*db, "SELECT TXT FROM T ORDER BY ID"), GetParam().expected);
    db->Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Ways, RemoveNullTest,
                         ::testing::Values(NullCase{.name = "ticked_then_ticked",
                                                    .writeTicked = true,
                                                    .readTicked = true,
                                                    .expected = {"Müller", "ab", "x\ry", "x\ny", "x\r\ny"}},
                                           // The mark makes the dump read the file as UTF-8.
                                           NullCase{.name = "ticked_then_unticked",
                                                    .writeTicked = true,
                                                    .readTicked = false,
                                                    .expected = {"Müller", "ab", "x\ry", "x\ny", "x\r\ny"}},
                                           NullCase{.name = "unticked_then_unticked",
                                                    .writeTicked = false,
                                                    .readTicked = false,
                                                    .expected = {"Müller", "a" + kNul + "b", "x\ry", "x\ny",
                                                                 "x\r" + kNul + "\ny"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- a script that is not whole ----------------------------------------------

struct RefusedCase {
    const char* name;
    bool readTicked;
    std::function<void(QByteArray&)> edit;
    const char* says;
};

void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.name; }

class RefusedScriptTest : public DataStepsTest, public ::testing::WithParamInterface<RefusedCase> {};

// A script cut, truncated, edited or saved in another encoding is refused
// before anything changes: no key set aside, no row deleted, even where the
// statements before the fault could run. The database differs from the
// script, so a restore in part would show.
TEST_P(RefusedScriptTest, IsRefusedWithNothingChanged)
{
    makeFamilyDatabase();
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    QByteArray bytes = readFileBytes(script);
    GetParam().edit(bytes);
    writeFileBytes(script, bytes);
    execute({"DELETE FROM A_CHILD WHERE ID = 103", "UPDATE B_PARENT SET NAME = 'changed' WHERE ID = 1"});
    const Family now = readFamily();

    view.log.clear();
    view.removeNull = GetParam().readTicked;
    EXPECT_EQ(converter.click(Step::Restore), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1) << view.log.join('\n').toStdString();
    EXPECT_TRUE(view.errors[0].startsWith("quorra.sql is not restored, nothing was changed: "))
        << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains(GetParam().says)) << view.errors[0].toStdString();
    EXPECT_TRUE(view.log.filter("set aside").isEmpty()) << view.log.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
    EXPECT_EQ(readFamily(), now);
}

// Cuts the script right after `after`.
std::function<void(QByteArray&)> cutAfter(const QByteArray& after)
{
    return [after](QByteArray& bytes) {
        const qsizetype at = bytes.indexOf(after);
        ASSERT_GE(at, 0) << bytes.toStdString();
        bytes.truncate(at + after.size());
    };
}

std::function<void(QByteArray&)> replace(const QByteArray& from, const QByteArray& to)
{
    return [from, to](QByteArray& bytes) {
        ASSERT_TRUE(bytes.contains(from)) << bytes.toStdString();
        bytes.replace(from, to);
    };
}

const QByteArray kGarcia = "INSERT INTO \"B_PARENT\" VALUES (2, 'Garc\xC3\xAD"
                           "a');\r\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, RefusedScriptTest,
    ::testing::Values(
        // The case: the DELETE would run and empty the table.
        RefusedCase{.name = "cut_inside_a_delete",
                    .readTicked = true,
                    .edit = cutAfter("DELETE FROM \"B_PARENT\""),
                    .says = "it ends inside a statement, so it was cut short (Expected end of statement, "
                            "encountered EOF)"},
        RefusedCase{.name = "cut_after_a_whole_statement",
                    .readTicked = true,
                    .edit = cutAfter("DELETE FROM \"B_PARENT\";\r\n"),
                    .says = "it does not end with the end marker"},
        RefusedCase{.name = "cut_inside_the_marker",
                    .readTicked = true,
                    .edit = cutAfter("-- Recodex data end: row counts of 3 tables\r\n"),
                    .says = "it does not end with the end marker"},
        RefusedCase{.name = "row_removed",
                    .readTicked = true,
                    .edit = replace(kGarcia, ""),
                    .says = "it holds 1 row of \"B_PARENT\" where its end marker says 2"},
        RefusedCase{.name = "row_added",
                    .readTicked = true,
                    .edit = replace(kGarcia, kGarcia + "INSERT INTO \"B_PARENT\" VALUES (3, 'Added');\r\n"),
                    .says = "it holds 3 rows of \"B_PARENT\" where its end marker says 2"},
        RefusedCase{.name = "delete_line_removed",
                    .readTicked = true,
                    .edit = replace("DELETE FROM \"C_EMPLOYEE\";\r\n", ""),
                    .says = "it holds 9 statements where its end marker says 10"},
        RefusedCase{.name = "statement_added",
                    .readTicked = true,
                    .edit = replace("DELETE FROM \"C_EMPLOYEE\";\r\n",
                                    "DELETE FROM \"C_EMPLOYEE\";\r\nDROP TABLE X;\r\n"),
                    .says = "holds a statement that is not one of a data script: DROP TABLE X"},
        // An editor saved the UTF-8 script as Latin-1: read as UTF-8, each
        // accented letter would be stored as a replacement character.
        RefusedCase{.name = "saved_as_latin1",
                    .readTicked = true,
                    .edit = replace("M\xC3\xBCller", "M\xFCller"),
                    .says = "the byte FC at line "},
        // Written without "remove null" (the ANSI code page), read with it.
        RefusedCase{.name = "ansi_script_read_as_utf8",
                    .readTicked = true,
                    .edit = [](QByteArray& bytes) { bytes = QString::fromUtf8(bytes.mid(3)).toLatin1(); },
                    .says = "is not valid UTF-8 (was it saved in another encoding?)"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- keys, triggers and generators -------------------------------------------

TEST_F(DataStepsTest, RowsKeysTriggersAndGeneratorsAreAsBeforeAfterStepsTwoAndFive)
{
    makeFamilyDatabase();
    // A secondary index is switched off for the reload and built once at its
    // end; one the user had switched off stays off.
    execute({"CREATE INDEX B_PARENT_NAME ON B_PARENT (NAME)", "CREATE INDEX A_CHILD_NOTE ON A_CHILD (NOTE)"});
    execute({"ALTER INDEX A_CHILD_NOTE INACTIVE"});
    // "index|inactive|statistics set": the keys' indexes were made on empty
    // tables, so their statistics say nothing of the rows until recomputed.
    const auto indexes = [this] {
        auto db = open();
        return testing::column(*db, "SELECT TRIM(RDB$INDEX_NAME) || '|' || COALESCE(RDB$INDEX_INACTIVE, 0) || '|' || "
                                    "TRIM(IIF(RDB$STATISTICS > 0, 'fresh', 'none')) FROM RDB$INDICES "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$INDEX_NAME");
    };
    const QStringList indexesBefore = indexes();
    ASSERT_TRUE(indexesBefore.contains("RDB$PRIMARY1|0|none")) << indexesBefore.join(' ').toStdString();
    const Family before = readFamily();
    ASSERT_EQ(before.children.size(), 3);
    ASSERT_EQ(before.children[0], "101|1|edited");

    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty());
    EXPECT_EQ(readFamily(), before);
    QStringList expectedIndexes;
    for (const QString& index : indexes())
        expectedIndexes << (index.startsWith("A_CHILD_NOTE|") ? indexesBefore.filter("A_CHILD_NOTE|").value(0)
                                                              : index.section('|', 0, 0) + "|0|fresh");
    EXPECT_EQ(indexes(), expectedIndexes);

    const QStringList restore = logFrom(
        "set aside 2 foreign keys and 2 triggers and 1 index for the reload, listed in " + setAsideFile);
    ASSERT_FALSE(restore.isEmpty()) << view.log.join('\n').toStdString();
    EXPECT_EQ(restore.mid(1, 2),
              QStringList({"put back 2 foreign keys and 2 triggers and 1 index",
                           QString("statistics recomputed for %1 indexes").arg(expectedIndexes.size() - 1)}));
    EXPECT_TRUE(restore.at(3).startsWith("step 5: "));
    EXPECT_EQ(restore.at(4), "restore succeed!");
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));

    // The keys hold and cascade, and the triggers fire again.
    execute({"UPDATE B_PARENT SET ID = 7 WHERE ID = 1", "INSERT INTO A_CHILD (PARENT_ID) VALUES (2)"});
    auto db = open();
    EXPECT_EQ(column(*db, "SELECT ID || ':' || PARENT_ID || ':' || NOTE FROM A_CHILD ORDER BY ID"),
              QStringList({"101:7:edited", "102:7:set by the trigger", "103:2:set by the trigger",
                           "104:2:set by the trigger"}));
    EXPECT_THROW(db->ExecuteDirect("INSERT INTO C_EMPLOYEE VALUES (3, 99, 'nobody')"), Error);
    db->Disconnect();
}

// A script edited so that one INSERT fails: every failure is logged and the
// script goes on, then everything is rolled back, keys and triggers are put
// back and the step ends as an error.
TEST_F(DataStepsTest, FailingStatementRollsTheRestoreBackAndEndsTheStepAsAnError)
{
    makeFamilyDatabase();
    const Family original = readFamily();
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done);
    QByteArray bytes = readFileBytes(script);
    const QByteArray good = "INSERT INTO \"B_PARENT\" VALUES (2, 'Garc\xC3\xAD"
                            "a');";
    const QByteArray broken = "INSERT INTO \"B_PARENT\" VALUES (2, 'Garc\xC3\xAD"
                              "a', 'one too many');";
    ASSERT_TRUE(bytes.contains(good)) << bytes.toStdString();
    writeFileBytes(script, bytes.replace(good, broken));
    const int statements = QString::fromUtf8(bytes).count(
        QRegularExpression("^(DELETE|INSERT) ", QRegularExpression::MultilineOption));
    ASSERT_EQ(statements, 3 + 3 + 2 + 2); // DELETE lines, then the rows

    // What the database holds now differs from the script.
    execute({"DELETE FROM A_CHILD WHERE ID = 103", "UPDATE B_PARENT SET NAME = 'changed' WHERE ID = 1"});
    Family now = readFamily();
    ASSERT_NE(now.children, original.children);

    // With forced writes on, which the reload switches off.
    setForcedWrites(true);
    view.log.clear();
    EXPECT_EQ(converter.click(Step::Restore), StepOutcome::Failed);
    const QString failed = QString("1 of %1 statements failed; the restore was rolled back, the database holds what "
                                   "it held before")
                               .arg(statements);
    EXPECT_EQ(view.errors, QStringList{failed});
    EXPECT_FALSE(view.log.contains("restore succeed!"));
    // Separator, the database's error, separator, the statement.
    const qsizetype at = view.log.indexOf(QString::fromUtf8(broken).chopped(1)); // as run: without its ";"
    ASSERT_GE(at, 3) << view.log.join('\n').toStdString();
    EXPECT_EQ(view.log[at - 1], separatorLine());
    EXPECT_TRUE(view.log[at - 2].contains("Count of read-write columns does not equal count of values"))
        << view.log[at - 2].toStdString();
    EXPECT_EQ(view.log[at - 3], separatorLine());
    EXPECT_EQ(logFrom(failed).mid(0, 2), QStringList({failed, "put back 2 foreign keys and 2 triggers"}));
    EXPECT_EQ(readFamily(), now);
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
    EXPECT_TRUE(view.log.contains("forced writes back on")) << view.log.join('\n').toStdString();
    EXPECT_TRUE(forcedWrites());
    EXPECT_FALSE(QFileInfo::exists(forcedWritesFile));
}

// The attachment lost in the middle of step 5 (another attachment ends it,
// as a shutdown does): the restore stops at once, naming the cause once,
// no new attachment carries on with the statements left, and the database
// holds what it held before, keys and triggers back.
TEST_F(DataStepsTest, LostConnectionStopsTheRestoreAtOnce)
{
    makeFamilyDatabase();
    const Family original = readFamily();
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done);
    // Attached once the restore runs: the step refuses a database that is
    // in use when it starts.
    decltype(open()) killer;
    bool killed = false;
    view.onRestoreProgress = [&](int) {
        if (killed)
            return;
        killed = true;
        killer = open();
        killer->ExecuteDirect("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    };
    setForcedWrites(true);
    view.log.clear();
    EXPECT_EQ(converter.click(Step::Restore), StepOutcome::Failed);
    if (killer)
        killer->Disconnect();
    ASSERT_TRUE(killed) << view.log.join('\n').toStdString() << view.errors.join('\n').toStdString();
    ASSERT_EQ(view.errors.size(), 1) << view.log.join('\n').toStdString();
    EXPECT_TRUE(view.errors[0].contains("shutdown")) << view.errors[0].toStdString();
    EXPECT_EQ(view.log.filter("shutdown").size(), 1) << view.log.join('\n').toStdString();
    EXPECT_FALSE(view.log.contains("restore succeed!"));
    EXPECT_EQ(readFamily(), original);
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
    EXPECT_TRUE(forcedWrites());
    EXPECT_FALSE(QFileInfo::exists(forcedWritesFile));
}

// Rows that every statement loaded but that break a key once it is back: the
// commit that puts the keys back refuses, and nothing of the restore stays.
TEST_F(DataStepsTest, RowsThatBreakAKeyRollTheRestoreBackNamingTheKey)
{
    makeFamilyDatabase();
    const Family original = readFamily();
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done);
    QByteArray bytes = readFileBytes(script);
    const QByteArray good = "INSERT INTO \"A_CHILD\" VALUES (103, 2, ";
    ASSERT_TRUE(bytes.contains(good)) << bytes.toStdString();
    writeFileBytes(script, bytes.replace(good, "INSERT INTO \"A_CHILD\" VALUES (103, 99, "));

    EXPECT_EQ(converter.click(Step::Restore), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].startsWith("The keys and triggers could not be put back on the restored rows, so the "
                                          "restore was rolled back: "))
        << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains("FK_CHILD_PARENT")) << view.errors[0].toStdString();
    EXPECT_FALSE(view.log.contains("restore succeed!"));
    EXPECT_EQ(readFamily(), original);
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
}

// The same on Firebird 5.0's engine, as the conversion reaches it: step 4
// gives the database 5.0's on-disk structure, step 5 restores through 5.0's
// client. Then a script whose rows break a key, and one with a failing
// statement: each rolled back whole.
TEST_F(DataStepsTest, OnFirebird50RestoreKeepsEverythingAndRollsBackWhatFails)
{
    const testing::FirebirdRelease fb50 = testing::firebird50();
    RECODEX_REQUIRE_RELEASE(fb50);
    makeFamilyDatabase();
    const Family before = readFamily();
    QProcess use;
    use.start(qEnvironmentVariable("RECODEX_SOURCE_DIR") + "/scripts/use-firebird.sh", {fb50.root, program.cur()});
    ASSERT_TRUE(use.waitForFinished(60000));
    ASSERT_EQ(use.exitCode(), 0) << use.readAllStandardError().toStdString();

    // The reload's transaction, seen from beside it while the script runs
    // (the engine's own attachments left out): a snapshot (1), since 5.0's
    // read committed (4, READ CONSISTENCY) holds memory for every statement
    // until it ends.
    readerLibrary = program.fbPath("libfbclient.so");
    QStringList reloadIsolation;
    view.onRestoreProgress = [&](int) {
        if (!reloadIsolation.isEmpty())
            return;
        auto db = open();
        reloadIsolation = column(*db, "SELECT t.MON$ISOLATION_MODE FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a "
                                      "ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
                                      "WHERE a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND a.MON$SYSTEM_FLAG = 0");
        db->Disconnect();
    };
    TConverter& converter = start();
    for (Step step : {Step::Backup, Step::Clean, Step::Restore})
        ASSERT_EQ(converter.click(step), StepOutcome::Done) << view.errors.join('\n').toStdString();
    view.onRestoreProgress = nullptr;
    EXPECT_EQ(reloadIsolation, QStringList{"1"});
    {
        auto db = open();
        ASSERT_EQ(db->OdsVersion().Major, 13);
        db->Disconnect();
    }
    EXPECT_EQ(readFamily(), before);
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));

    const QByteArray good = readFileBytes(script);
    struct Edit {
        QByteArray from, to;
        const char* error;
    };
    for (const Edit& edit : {Edit{"INSERT INTO \"A_CHILD\" VALUES (103, 2, ",
                                  "INSERT INTO \"A_CHILD\" VALUES (103, 99, ", "FK_CHILD_PARENT"},
                             Edit{"INSERT INTO \"C_EMPLOYEE\" VALUES (2, ",
                                  "INSERT INTO \"C_EMPLOYEE\" VALUES ('two', ", "1 of 10 statements failed"}}) {
        QByteArray bytes = good;
        ASSERT_TRUE(bytes.contains(edit.from)) << bytes.toStdString();
        writeFileBytes(script, bytes.replace(edit.from, edit.to));
        view.errors.clear();
        EXPECT_EQ(converter.click(Step::Restore), StepOutcome::Failed) << edit.error;
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].contains(edit.error)) << view.errors[0].toStdString();
        EXPECT_EQ(readFamily(), before) << edit.error;
        EXPECT_FALSE(QFileInfo::exists(setAsideFile));
    }
}

// --- CHECK constraints -----------------------------------------------------------

// A CHECK over another table that a row no longer satisfies (the other table
// changed after the row was written): the database holds the row, so the
// reload must take it back. The check stays out of the reload and comes back
// with its own source, in force again; an earlier restore cut short that left
// it out is put right by the next one first.
class CheckConstraintTest : public DataStepsTest {
protected:
    void makeSalesDatabase()
    {
        createDatabase(database,
                       {"CREATE TABLE CUST (ID INTEGER NOT NULL PRIMARY KEY, HOLD CHAR(1))",
                        "CREATE TABLE SALES (ID INTEGER NOT NULL PRIMARY KEY, CUST INTEGER, STATUS VARCHAR(10), "
                        "CONSTRAINT SALES_HELD check (not (status = 'shipped' and exists (select * from CUST c "
                        "where c.ID = SALES.CUST and c.HOLD = '*'))))",
                        "INSERT INTO CUST VALUES (1, NULL)", "INSERT INTO SALES VALUES (1, 1, 'shipped')",
                        "UPDATE CUST SET HOLD = '*'"});
    }
    QStringList checkSources()
    {
        auto db = open();
        const QStringList sources = column(*db,
                                           "SELECT TRIM(cc.RDB$CONSTRAINT_NAME) || ': ' || t.RDB$TRIGGER_SOURCE "
                                           "FROM RDB$CHECK_CONSTRAINTS cc JOIN RDB$TRIGGERS t ON "
                                           "t.RDB$TRIGGER_NAME = cc.RDB$TRIGGER_NAME WHERE t.RDB$TRIGGER_TYPE = 1");
        db->Disconnect();
        return sources;
    }
};

TEST_F(CheckConstraintTest, ChecksTheRowsBreakStayOutOfTheReloadAndComeBack)
{
    makeSalesDatabase();
    const QStringList sources = checkSources();
    ASSERT_EQ(sources.size(), 1);
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    const QStringList restore = logFrom("set aside 1 CHECK constraint for the reload, listed in " + setAsideFile);
    ASSERT_FALSE(restore.isEmpty()) << view.log.join('\n').toStdString();
    EXPECT_EQ(restore.value(1), "put back 1 CHECK constraint");
    EXPECT_EQ(restore.filter("restore succeed!").size(), 1) << view.log.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
    EXPECT_EQ(checkSources(), sources);
    auto db = open();
    EXPECT_EQ(rowsOf(*db, "SALES", "ID"), QStringList{"1|1|shipped"});
    EXPECT_THROW(db->ExecuteDirect("INSERT INTO SALES VALUES (2, 1, 'shipped')"), Error);
    db->Disconnect();
}

TEST_F(CheckConstraintTest, ACheckAnEarlierRestoreLeftOutIsPutBackFirst)
{
    makeSalesDatabase();
    const QStringList sources = checkSources();
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done);
    TSetAside setAside;
    {
        auto db = open();
        TFbQuery query(*db);
        setAside.Checks = LoadCheckConstraints(query);
        db->Disconnect();
    }
    ASSERT_EQ(setAside.Checks.size(), 1u);
    WriteSetAsideFile(setAsideFile, database, setAside);
    EXPECT_EQ(ReadSetAsideFile(setAsideFile).Checks.front().Source, setAside.Checks.front().Source);
    execute({"ALTER TABLE SALES DROP CONSTRAINT SALES_HELD"});
    view.log.clear();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    const QStringList putBack = logFrom("putting back what an earlier restore left set aside, listed in " +
                                        setAsideFile);
    ASSERT_FALSE(putBack.isEmpty()) << view.log.join('\n').toStdString();
    EXPECT_EQ(putBack.value(1), "put back 1 CHECK constraint");
    EXPECT_EQ(checkSources(), sources);
}

// --- NONE columns waiting for UTF8 ------------------------------------------------

// Step 3 leaves a NONE column in the ANSI code page's character set for
// after the rebuild. When the rebuild ran but what follows it did not (here
// the engine's own gbak stands in for a step 4 stopped there), step 5 first
// declares the column UTF8, then reloads into it.
TEST_F(DataStepsTest, StepFiveFinishesTheNoneColumnsAStoppedStepFourLeft)
{
    createDatabase(database, {"CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, RAW VARCHAR(10) CHARACTER SET NONE, "
                              "CONSTRAINT N_RAW UNIQUE (RAW))",
                              "INSERT INTO N VALUES (1, x'63616685')"});
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    ASSERT_EQ(converter.click(Step::Utf8), StepOutcome::Done) << view.errors.join('\n').toStdString();
    const QString pending = database + ".utf8-pending.json";
    ASSERT_TRUE(QFileInfo::exists(pending));
    const QString backup = program.cur() + "stopped.fbk";
    QProcess gbak;
    gbak.start(kInstalledGbak, {"-b", database, backup});
    ASSERT_TRUE(gbak.waitForFinished(60000) && gbak.exitCode() == 0);
    gbak.start(kInstalledGbak, {"-rep", backup, database});
    ASSERT_TRUE(gbak.waitForFinished(60000) && gbak.exitCode() == 0);

    view.log.clear();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(pending));
    const qsizetype declared = view.log.indexOf(
        QRegularExpression("^declared UTF8 after the rebuild: domain .* \\(N\\.RAW\\)$"));
    ASSERT_GE(declared, 0) << view.log.join('\n').toStdString();
    EXPECT_LT(declared, view.log.indexOf("restore succeed!"));
    auto db = open();
    // 0x85 is the ellipsis in code page 1252, through which NONE is read.
    EXPECT_EQ(column(*db, "SELECT RAW FROM N"), QStringList{"caf…"});
    EXPECT_EQ(column(*db, "SELECT f.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON "
                          "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = 'N' AND "
                          "rf.RDB$FIELD_NAME = 'RAW'"),
              QStringList{"4"});
    db->Disconnect();
}

// --- what an earlier restore left set aside ------------------------------------

struct LeftoverCase {
    const char* name;
    bool orphanRow; // a row the key no longer allows
};

void PrintTo(const LeftoverCase& row, std::ostream* os) { *os << row.name; }

class LeftoverTest : public DataStepsTest, public ::testing::WithParamInterface<LeftoverCase> {};

// As a restore cut short leaves the database: a key dropped, a trigger
// inactive, and the list beside the database. The next restore puts them
// back before anything else; when one cannot come back it stops, names it
// and keeps the list.
TEST_P(LeftoverTest, NextRestorePutsBackWhatAnEarlierOneSetAside)
{
    makeFamilyDatabase();
    const Family original = readFamily();
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done);

    TSetAside setAside;
    {
        auto db = open();
        TFbQuery query(*db);
        const std::vector<TKeyConstraint> keys = LoadKeyConstraints(query);
        const TKeyConstraint* key = FindKey(keys, "FK_CHILD_PARENT");
        ASSERT_NE(key, nullptr);
        setAside.ForeignKeys.push_back({*key, *FindKey(keys, key->ReferencedConstraint)});
        setAside.Triggers.push_back({"A_CHILD_BI", "A_CHILD"});
        db->Disconnect();
    }
    WriteSetAsideFile(setAsideFile, database, setAside);
    execute({"ALTER TABLE A_CHILD DROP CONSTRAINT FK_CHILD_PARENT", "ALTER TRIGGER A_CHILD_BI INACTIVE"});
    if (GetParam().orphanRow)
        execute({"INSERT INTO A_CHILD VALUES (500, 42, 'orphan')"});

    view.log.clear();
    const StepOutcome outcome = converter.click(Step::Restore);
    const QStringList putBack = logFrom("putting back what an earlier restore left set aside, listed in " +
                                        setAsideFile);
    ASSERT_FALSE(putBack.isEmpty()) << view.log.join('\n').toStdString();
    if (GetParam().orphanRow) {
        EXPECT_EQ(outcome, StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].startsWith("What an earlier restore set aside cannot be put back: foreign key "
                                              "FK_CHILD_PARENT of A_CHILD ("))
            << view.errors[0].toStdString();
        EXPECT_TRUE(view.errors[0].endsWith(setAsideFile + " keeps the list; nothing has been restored."));
        EXPECT_TRUE(QFileInfo::exists(setAsideFile));
        // The trigger came back; the script did not run.
        const Family after = readFamily();
        EXPECT_TRUE(after.catalog.triggers.contains("A_CHILD_BI|A_CHILD|0"));
        EXPECT_TRUE(after.children.contains("500|42|orphan"));
    } else {
        EXPECT_EQ(outcome, StepOutcome::Done) << view.errors.join('\n').toStdString();
        EXPECT_EQ(putBack.mid(1, 1), QStringList{"put back 1 foreign key and 1 trigger"});
        EXPECT_EQ(readFamily(), original);
        EXPECT_FALSE(QFileInfo::exists(setAsideFile));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, LeftoverTest,
                         ::testing::Values(LeftoverCase{.name = "all_can_come_back", .orphanRow = false},
                                           LeftoverCase{.name = "a_key_the_rows_break", .orphanRow = true}),
                         [](const auto& row) { return std::string(row.param.name); });

// What step 3 of an auto run that stopped before step 5 leaves: an index
// switched off and listed beside the database. Every step says so, and the
// next step 5 builds it with its own, whether the reload succeeds or is
// rolled back; one that someone switched on again since is left as it is.
struct SwitchedOffCase {
    const char* name;
    bool stillOff;     // inactive when step 5 runs
    bool brokenScript; // the reload fails and is rolled back
};

void PrintTo(const SwitchedOffCase& row, std::ostream* os) { *os << row.name; }

class SwitchedOffIndexTest : public DataStepsTest, public ::testing::WithParamInterface<SwitchedOffCase> {};

TEST_P(SwitchedOffIndexTest, NextRestoreBuildsTheIndexesStepThreeLeftOff)
{
    makeFamilyDatabase();
    execute({"CREATE INDEX A_CHILD_NOTE ON A_CHILD (NOTE)"});
    const QString listFile = SwitchedOffIndexesFileName(database);
    TSetAside listed;
    listed.Indexes.push_back({"A_CHILD_NOTE", "A_CHILD"});
    WriteSetAsideFile(listFile, database, listed);
    if (GetParam().stillOff)
        execute({"ALTER INDEX A_CHILD_NOTE INACTIVE"});
    const auto state = [this] {
        auto db = open();
        return column(*db, "SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                           "WHERE RDB$INDEX_NAME = 'A_CHILD_NOTE'");
    };

    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    const QString note = "switched off by step 3 of auto, until step 5 builds them from the reloaded rows (listed "
                         "in " +
                         listFile + "): index A_CHILD_NOTE of A_CHILD";
    EXPECT_TRUE(view.log.contains(note)) << view.log.join('\n').toStdString();
    if (GetParam().brokenScript) {
        // A statement the database refuses, in a script that is whole.
        QByteArray bytes = readFileBytes(script);
        const QByteArray good = "INSERT INTO \"B_PARENT\" VALUES (2, 'Garc\xC3\xAD"
                                "a');";
        ASSERT_TRUE(bytes.contains(good));
        writeFileBytes(script, bytes.replace(good, good.chopped(2) + ", 'one too many');"));
    }
    view.log.clear();
    EXPECT_EQ(converter.click(Step::Restore), GetParam().brokenScript ? StepOutcome::Failed : StepOutcome::Done)
        << view.errors.join('\n').toStdString();
    EXPECT_EQ(view.log.filter("A_CHILD_NOTE of A_CHILD, switched off by step 3").size(), GetParam().stillOff ? 1 : 0)
        << (view.log + view.errors).join('\n').toStdString();
    EXPECT_EQ(state(), QStringList{"0"});
    EXPECT_FALSE(QFileInfo::exists(listFile));
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SwitchedOffIndexTest,
    ::testing::Values(SwitchedOffCase{.name = "built_with_the_reload", .stillOff = true, .brokenScript = false},
                      SwitchedOffCase{.name = "built_when_rolled_back", .stillOff = true, .brokenScript = true},
                      SwitchedOffCase{.name = "switched_on_since", .stillOff = false, .brokenScript = false}),
    [](const auto& row) { return std::string(row.param.name); });

// The forced-writes setting the reload finds, and a note a killed reload left
// beside the database (forced writes still off): the setting is the same
// after the reload as the database had it, or as the note says it was.
struct WritesCase {
    const char* name;
    bool on;       // the database's forced writes before step 5
    bool noteLeft; // the note of a reload killed with them off
    bool onAfter;
    const char* line; // a log line of the step, "" for none about them
};

void PrintTo(const WritesCase& row, std::ostream* os) { *os << row.name; }

class ReloadWritesTest : public DataStepsTest, public ::testing::WithParamInterface<WritesCase> {};

TEST_P(ReloadWritesTest, ForcedWritesEndAsTheDatabaseHadThem)
{
    const WritesCase& c = GetParam();
    makeFamilyDatabase();
    const Family original = readFamily();
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done);
    setForcedWrites(c.on);
    ASSERT_EQ(forcedWrites(), c.on);
    if (c.noteLeft)
        WriteJournalFile(forcedWritesFile, QJsonObject{{"database", database}, {"forcedWrites", true}});

    view.log.clear();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_EQ(forcedWrites(), c.onAfter);
    EXPECT_FALSE(QFileInfo::exists(forcedWritesFile));
    EXPECT_EQ(readFamily(), original);
    const QStringList about = view.log.filter("forced writes");
    if (*c.line)
        EXPECT_EQ(about.value(0), QString(c.line).arg(forcedWritesFile)) << about.join('\n').toStdString();
    else
        EXPECT_TRUE(about.isEmpty()) << about.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReloadWritesTest,
    ::testing::Values(WritesCase{"on", true, false, true,
                                 "forced writes off for the reload, noted in %1 until they are back on"},
                      WritesCase{"off_stay_off", false, false, false, ""},
                      WritesCase{"left_off_by_a_killed_reload", false, true, true,
                                 "forced writes put back on, which an earlier restore left off (noted in %1)"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- the steps' log lines and bindings -----------------------------------------

// A database without user tables: its script holds no statement, and the
// restore of it does nothing and succeeds. Step 5 right after start-up first
// disconnects db_final from fb/main.fdb.
TEST_F(DataStepsTest, StepFiveRightAfterStartUpOfAScriptWithoutStatementsSucceeds)
{
    createDatabase(database, {});
    {
        TConverter& converter = start();
        ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
        const QString connected = database + " ISO8859_1 false connected";
        // The database's default character set, ISO8859_1, names the code
        // page of its NONE text.
        EXPECT_EQ(timesMasked(view.log),
                  QStringList({separatorLine(), connected, separatorLine(), separatorLine(),
                               "text read in each column's own character set; NONE text as WIN1252 (the "
                               "Windows form of the database's default character set ISO8859_1)",
                               "step 2: T s", "backup succeed!", separatorLine(), "disconnected", separatorLine()}));
        EXPECT_EQ(view.stepProgress, 2);
        EXPECT_FALSE(view.windowBusy);
    }
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    const QString connected = database + " ISO8859_1  connected";
    EXPECT_EQ(timesMasked(view.log),
              QStringList({separatorLine(), "disconnected", separatorLine(), separatorLine(), connected,
                           separatorLine(), separatorLine(),
                           "quorra.sql is whole: 0 tables, 0 rows, as step 2 wrote it", "step 5: T s",
                           "restore succeed!", separatorLine(), "disconnected", separatorLine()}));
    EXPECT_EQ(view.stepProgress, 5);
    EXPECT_FALSE(view.windowBusy);
    EXPECT_FALSE(converter.fbFolderConnection().Connected());
    EXPECT_EQ(converter.fbFolderConnection().Database(), database);
}

// Step 5 binds the dump to db_final for good: a later step 2 reads through
// that UTF8 connection, which takes text that the legacy character set cannot
// (read through db_old, this value would stop the backup).
TEST_F(DataStepsTest, StepTwoAfterStepFiveReadsThroughDbFinal)
{
    createDatabase(database, {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(10) CHARACTER SET UTF8)",
                              "INSERT INTO T VALUES (1, 'plain')"});
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    execute({QString::fromUtf8("INSERT INTO T VALUES (2, 'Ω')")});

    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(readFileBytes(script).contains("INSERT INTO \"T\" VALUES (2, '\xCE\xA9');"));
    EXPECT_EQ(converter.FbDump1.Connection(), &converter.fbFolderConnection());
    EXPECT_TRUE(converter.fbFolderConnection().Connected());
    EXPECT_FALSE(converter.sourceConnection().Connected());
    EXPECT_EQ(converter.sourceConnection().Option("Charset"), "ISO8859_1");
    EXPECT_EQ(converter.sourceConnection().Option("UseUnicode"), "false");
}

// A backup that fails half-way leaves the earlier script as it was (a part
// of one would be restored as if it were whole); a missing script stops the
// restore before anything changes.
TEST_F(DataStepsTest, FailedBackupKeepsTheEarlierScriptAndAMissingOneChangesNothing)
{
    makeFamilyDatabase();
    // No code page is known for the last table's character set: the backup
    // stops there after the other tables were written.
    execute({"CREATE TABLE Z_TEXT (TXT VARCHAR(5) CHARACTER SET CYRL)", "INSERT INTO Z_TEXT VALUES ('a')"});
    const Family original = readFamily();
    TConverter& converter = start();
    for (bool ticked : {true, false}) {
        writeFileBytes(script, "an earlier script");
        view.removeNull = ticked;
        view.errors.clear();
        EXPECT_EQ(converter.click(Step::Backup), StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].contains("Text of character set CYRL cannot be read"))
            << view.errors[0].toStdString();
        EXPECT_EQ(readFileBytes(script), "an earlier script");
        EXPECT_EQ(QDir(dataDir).entryList({"quorra.sql*"}, QDir::Files | QDir::Hidden), QStringList{"quorra.sql"});
    }

    ASSERT_TRUE(QFile::remove(script));
    view.errors.clear();
    EXPECT_EQ(converter.click(Step::Restore), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].startsWith("Cannot open file \"quorra.sql\"")) << view.errors[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
    EXPECT_EQ(readFamily(), original);
}

} // namespace
} // namespace recodex
