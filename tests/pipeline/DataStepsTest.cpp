// Steps 2 and 5 on real databases: the script quorra.sql in its two
// encodings and what each restore reads back, the restore of a database
// whose foreign keys cascade and whose triggers change values and take
// generator values (everything as before afterwards), restores that fail
// (rolled back whole, no success line, keys and triggers back), what an
// earlier restore left set aside, and the log lines of the steps.
#include "pipeline/RebuildFixture.h"

#include "common/TextLines.h"
#include "pipeline/SetAsideFile.h"
#include "support/FirebirdReleases.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace recodex {
namespace {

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
    c.keys = column(db, "SELECT TRIM(rc.RDB$CONSTRAINT_NAME) || '|' || TRIM(rc.RDB$CONSTRAINT_TYPE) || '|' || "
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
        createDatabase(
            database,
            {"CREATE TABLE B_PARENT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
             "CREATE TABLE A_CHILD (ID INTEGER NOT NULL PRIMARY KEY, PARENT_ID INTEGER, NOTE VARCHAR(30), "
             "CONSTRAINT FK_CHILD_PARENT FOREIGN KEY (PARENT_ID) REFERENCES B_PARENT (ID) "
             "ON DELETE CASCADE ON UPDATE CASCADE)",
             "CREATE TABLE C_EMPLOYEE (ID INTEGER NOT NULL PRIMARY KEY, BOSS INTEGER, NAME VARCHAR(20), "
             "CONSTRAINT FK_BOSS FOREIGN KEY (BOSS) REFERENCES C_EMPLOYEE (ID))",
             "CREATE GENERATOR G_CHILD",
             "SET GENERATOR G_CHILD TO 100",
             "CREATE TRIGGER A_CHILD_BI FOR A_CHILD ACTIVE BEFORE INSERT AS BEGIN "
             "NEW.ID = GEN_ID(G_CHILD, 1); NEW.NOTE = 'set by the trigger'; END",
             "CREATE TRIGGER C_EMPLOYEE_BI FOR C_EMPLOYEE ACTIVE BEFORE INSERT AS BEGIN "
             "NEW.NAME = UPPER(NEW.NAME); END",
             "CREATE TRIGGER B_PARENT_AI FOR B_PARENT INACTIVE AFTER INSERT AS BEGIN "
             "UPDATE B_PARENT SET NAME = 'touched' WHERE ID = NEW.ID; END",
             "INSERT INTO B_PARENT VALUES (1, 'Müller')", "INSERT INTO B_PARENT VALUES (2, 'García')",
             "INSERT INTO A_CHILD (PARENT_ID) VALUES (1)", "INSERT INTO A_CHILD (PARENT_ID) VALUES (1)",
             "INSERT INTO A_CHILD (PARENT_ID) VALUES (2)", "UPDATE A_CHILD SET NOTE = 'edited' WHERE ID = 101",
             "INSERT INTO C_EMPLOYEE VALUES (1, NULL, 'anna')",
             "UPDATE C_EMPLOYEE SET NAME = 'Anna Lower' WHERE ID = 1",
             "INSERT INTO C_EMPLOYEE VALUES (2, NULL, 'bob')", "UPDATE C_EMPLOYEE SET BOSS = 2 WHERE ID = 1"});
    }

    struct Family {
        QStringList children, parents, employees;
        Catalog catalog;
        bool operator==(const Family&) const = default;
        friend void PrintTo(const Family& f, std::ostream* os)
        {
            const Catalog& c = f.catalog;
            *os << "\n" << (f.children + f.parents + f.employees + c.keys + c.triggers + c.generators)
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

    QString script, setAsideFile;
    QString readerLibrary;   // empty: the installed client
};

// --- the four ways of "remove null" ------------------------------------------

struct NullCase {
    const char* name;
    bool writeTicked, readTicked;
    QStringList expected;   // TXT of rows 1 to 5 after steps 2 and 5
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
                    "INSERT INTO T VALUES (1, 'Müller')",
                    "INSERT INTO T VALUES (2, 'a' || ASCII_CHAR(0) || 'b')",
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
                                   "INSERT INTO \"T\" VALUES (5, 'x\r\ny');\r\n"))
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

INSTANTIATE_TEST_SUITE_P(
    Ways, RemoveNullTest,
    ::testing::Values(
        NullCase{"ticked_then_ticked", true, true, {"Müller", "ab", "x\ry", "x\ny", "x\r\ny"}},
        // The mark makes the dump read the file as UTF-8.
        NullCase{"ticked_then_unticked", true, false, {"Müller", "ab", "x\ry", "x\ny", "x\r\ny"}},
        NullCase{"unticked_then_unticked", false, false,
                 {"Müller", "a" + kNul + "b", "x\ry", "x\ny", "x\r" + kNul + "\ny"}},
        // The ANSI file read as UTF-8: what is not ASCII does not come back
        // (the NUL value travels as bytes in a literal and keeps its own).
        NullCase{"unticked_then_ticked", false, true,
                 {QString("M") + QChar(QChar::ReplacementCharacter) + "ller", "a" + kNul + "b", "x\ry", "x\ny",
                  "x\r" + kNul + "\ny"}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- keys, triggers and generators -------------------------------------------

TEST_F(DataStepsTest, RowsKeysTriggersAndGeneratorsAreAsBeforeAfterStepsTwoAndFive)
{
    makeFamilyDatabase();
    const Family before = readFamily();
    ASSERT_EQ(before.children.size(), 3);
    ASSERT_EQ(before.children[0], "101|1|edited");

    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty());
    EXPECT_EQ(readFamily(), before);

    const QStringList restore = logFrom("set aside 2 foreign keys and 2 triggers for the reload, listed in " +
                                        setAsideFile);
    ASSERT_FALSE(restore.isEmpty()) << view.log.join('\n').toStdString();
    EXPECT_EQ(restore.mid(1, 2), QStringList({"put back 2 foreign keys and 2 triggers", "restore succeed!"}));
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
    const QByteArray good = "INSERT INTO \"B_PARENT\" VALUES (2, 'Garc\xC3\xAD" "a');";
    const QByteArray broken = "INSERT INTO \"B_PARENT\" VALUES (2, 'Garc\xC3\xAD" "a', 'one too many');";
    ASSERT_TRUE(bytes.contains(good)) << bytes.toStdString();
    writeFileBytes(script, bytes.replace(good, broken));
    const int statements = QString::fromUtf8(bytes).count(QRegularExpression("^(DELETE|INSERT) ", QRegularExpression::MultilineOption));
    ASSERT_EQ(statements, 3 + 3 + 2 + 2);   // DELETE lines, then the rows

    // What the database holds now differs from the script.
    execute({"DELETE FROM A_CHILD WHERE ID = 103", "UPDATE B_PARENT SET NAME = 'changed' WHERE ID = 1"});
    Family now = readFamily();
    ASSERT_NE(now.children, original.children);

    view.log.clear();
    EXPECT_EQ(converter.click(Step::Restore), StepOutcome::Failed);
    const QString failed = QString("1 of %1 statements failed; the restore was rolled back, the database holds what "
                                   "it held before")
                               .arg(statements);
    EXPECT_EQ(view.errors, QStringList{failed});
    EXPECT_FALSE(view.log.contains("restore succeed!"));
    // Separator, the database's error, separator, the statement.
    const qsizetype at = view.log.indexOf(QString::fromUtf8(broken).chopped(1));   // as run: without its ";"
    ASSERT_GE(at, 3) << view.log.join('\n').toStdString();
    EXPECT_EQ(view.log[at - 1], separatorLine());
    EXPECT_TRUE(view.log[at - 2].contains("Count of read-write columns does not equal count of values"))
        << view.log[at - 2].toStdString();
    EXPECT_EQ(view.log[at - 3], separatorLine());
    EXPECT_EQ(logFrom(failed).mid(0, 2), QStringList({failed, "put back 2 foreign keys and 2 triggers"}));
    EXPECT_EQ(readFamily(), now);
    EXPECT_FALSE(QFileInfo::exists(setAsideFile));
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

    TConverter& converter = start();
    for (Step step : {Step::Backup, Step::Clean, Step::Restore})
        ASSERT_EQ(converter.click(step), StepOutcome::Done) << view.errors.join('\n').toStdString();
    readerLibrary = program.fbPath("libfbclient.so");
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
    for (const Edit& edit : {Edit{"INSERT INTO \"A_CHILD\" VALUES (103, 2, ", "INSERT INTO \"A_CHILD\" VALUES (103, 99, ",
                                  "FK_CHILD_PARENT"},
                             Edit{"INSERT INTO \"C_EMPLOYEE\" VALUES (2, ", "INSERT INTO \"C_EMPLOYEE\" VALUES ('two', ",
                                  "1 of 10 statements failed"}}) {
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

// --- what an earlier restore left set aside ------------------------------------

struct LeftoverCase {
    const char* name;
    bool orphanRow;   // a row the key no longer allows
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
    const QStringList putBack =
        logFrom("putting back what an earlier restore left set aside, listed in " + setAsideFile);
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
                         ::testing::Values(LeftoverCase{"all_can_come_back", false},
                                           LeftoverCase{"a_key_the_rows_break", true}),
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
        EXPECT_EQ(view.log, QStringList({separatorLine(), connected, separatorLine(), separatorLine(),
                                         "text read in each column's own character set; NONE text as WIN1252 (the "
                                         "Windows form of the database's default character set ISO8859_1)",
                                         "backup succeed!", separatorLine(), "disconnected", separatorLine()}));
        EXPECT_EQ(view.stepProgress, 2);
        EXPECT_FALSE(view.windowBusy);
    }
    TConverter& converter = start();
    ASSERT_EQ(converter.click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    const QString connected = database + " ISO8859_1  connected";
    EXPECT_EQ(view.log, QStringList({separatorLine(), "disconnected", separatorLine(), separatorLine(), connected,
                                     separatorLine(), separatorLine(), "restore succeed!", separatorLine(),
                                     "disconnected", separatorLine()}));
    EXPECT_EQ(view.stepProgress, 5);
    EXPECT_FALSE(view.windowBusy);
    EXPECT_FALSE(converter.db_final.Connected());
    EXPECT_EQ(converter.db_final.Database(), database);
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
    EXPECT_EQ(converter.FbDump1.Connection(), &converter.db_final);
    EXPECT_TRUE(converter.db_final.Connected());
    EXPECT_FALSE(converter.db_old.Connected());
    EXPECT_EQ(converter.db_old.Option("Charset"), "ISO8859_1");
    EXPECT_EQ(converter.db_old.Option("UseUnicode"), "false");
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
