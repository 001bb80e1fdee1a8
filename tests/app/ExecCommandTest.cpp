// `recodex exec` as a user runs it: the program copied into a temporary
// program directory whose settings.ini names the installed client library,
// scripts in several encodings, failing statements reported on standard error
// (with passwords hidden), --bail, and the database content afterwards.
#include "app/CommandLine.h"
#include "db/FbQuery.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/PlatformDefaults.h"
#include "support/CopiedProgram.h"
#include "support/ProgramDirFixture.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace recodex {
namespace {

using testing::ProgramDirFixture;

using testing::ProcessRun;

class ExecCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir().isValid());
        if (testing::clientLibraryPath().isEmpty())
            GTEST_SKIP() << "no Firebird client library installed";
        const QString built = testing::builtProgram();
        ASSERT_FALSE(built.isEmpty()) << "the program is not built";
        executable = program.cur() + "recodex";
        ASSERT_TRUE(QFile::copy(built, executable));
        program.writeSettings("[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nlibrary=" +
                              testing::clientLibraryPath().toUtf8() + "\r\n");
    }

    QString writeScript(const QString& name, const QByteArray& bytes)
    {
        const QString path = program.cur() + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    ProcessRun run(const QStringList& arguments)
    {
        return testing::runProgram(executable, program.cur(), QStringList{"exec"} + arguments,
                                   {{"LANG", "C.UTF-8"}, {"RECODEX_ANSI_CODEPAGE", "1252"}});
    }

    // Committed rows, read through a Unicode connection.
    QStringList rows(const QString& database, const QString& sql)
    {
        TFbConnection db;
        testing::configureConnection(db, database, QStringLiteral("UTF8"), true);
        return testing::column(db, sql);
    }

    ProgramDirFixture program;
    QString executable;
};

TEST_F(ExecCommandTest, ScriptCreatesItsDatabaseReportsFailuresAndCommitsTheRest)
{
    const QString db = program.cur() + "made.fdb";
    const QByteArray script = "CREATE DATABASE '" + db.toUtf8() +
                              "' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8;\n"
                              "CREATE TABLE T (ID INTEGER, S VARCHAR(10));\n"
                              "INSERT INTO T VALUES (1, '\xC3\xA9\xE2\x82\xAC');\n"
                              "INSERT INTO MISSING VALUES (2);\n"
                              "SET TERM ^ ;\n"
                              "CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN N = 3; SUSPEND; END^\n"
                              "SET TERM ; ^\n"
                              "INSERT INTO T SELECT N, 'proc' FROM P;\n"
                              "COMMIT;\n"
                              "CONNECT '/nonexistent/other.fdb' USER 'SYSDBA' PASSWORD 'topsecret';\n";
    const ProcessRun r = run({"--charset", "UTF8", "--encoding", "UTF-8", writeScript("make.sql", script)});
    EXPECT_EQ(r.exitCode, kExitFailed) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(err.contains("recodex: line 4: Dynamic SQL Error\n")) << r.err.toStdString();
    EXPECT_TRUE(err.contains("\nINSERT INTO MISSING VALUES (2)\n")) << r.err.toStdString();
    EXPECT_TRUE(err.contains("recodex: line 10: ")) << r.err.toStdString();
    EXPECT_TRUE(err.contains("PASSWORD '***'")) << r.err.toStdString();
    EXPECT_FALSE(err.contains("topsecret")) << r.err.toStdString();
    EXPECT_FALSE(err.contains('\r'));
    EXPECT_EQ(rows(db, "SELECT ID || ' ' || S FROM T ORDER BY ID"), (QStringList{"1 \u00E9\u20AC", "3 proc"}));
}

// As isql's -bail: the definition was committed on its own, the row the
// failure interrupted is rolled back with the rest of the open work.
TEST_F(ExecCommandTest, BailStopsAtTheFirstFailureAndRollsBackWhatIsOpen)
{
    const QString db = program.cur() + "bail.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    const QByteArray script = "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\nINSERT INTO T VALUES ('x');\n"
                              "INSERT INTO T VALUES (3);\n";
    const ProcessRun r = run({"--database", db, "--bail", writeScript("bail.sql", script)});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_TRUE(r.err.contains("recodex: line 3: ")) << r.err.toStdString();
    EXPECT_EQ(rows(db, "SELECT ID FROM T ORDER BY ID"), QStringList{});

    // Without --bail the run goes on past the failure and commits the rest.
    const ProcessRun again = run({"--database", db, writeScript("again.sql", script.mid(script.indexOf('\n') + 1))});
    EXPECT_EQ(again.exitCode, kExitFailed);
    EXPECT_EQ(rows(db, "SELECT ID FROM T ORDER BY ID"), (QStringList{"1", "3"}));
}

// isql's own commands as a user's script holds them: the SELECT's rows on
// standard output, an INPUT file found beside the script whatever the current
// directory, a SHELL refused as a failure, and QUIT ending the run.
TEST_F(ExecCommandTest, IsqlCommandsPrintRowsRunInputFilesAndNeverStartPrograms)
{
    const QString db = program.cur() + "isql.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    ASSERT_TRUE(QDir().mkpath(program.cur() + "scripts"));
    writeScript("scripts/rows.sql", "INSERT INTO T VALUES (2);\n");
    const QByteArray script = "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\nINPUT rows.sql;\n"
                              "SHELL touch shell-ran;\nSET LIST ON;\nSELECT COUNT(*) AS N FROM T;\nCOMMIT;\n"
                              "INSERT INTO T VALUES (3);\nQUIT;\nINSERT INTO T VALUES (4);\n";
    const ProcessRun r = run({"--database", db, writeScript("scripts/main.sql", script)});
    EXPECT_EQ(r.exitCode, kExitFailed) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "\nN                               2\n\n");
    EXPECT_TRUE(r.err.contains("recodex: line 4: SHELL is not carried out")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(program.cur() + "shell-ran"));
    EXPECT_FALSE(QFile::exists(program.cur() + "scripts/shell-ran"));
    EXPECT_EQ(rows(db, "SELECT ID FROM T ORDER BY ID"), (QStringList{"1", "2"}));
}

TEST_F(ExecCommandTest, NoFastInsertReportsAndStoresTheSameAsTheDefault)
{
    // Runs of one shape broken by another table, a failing row in each
    // run, and a table changed after rows went in.
    const QByteArray script = "CREATE TABLE T (ID INTEGER PRIMARY KEY, S VARCHAR(3), N NUMERIC(9,2));\n"
                              "CREATE TABLE U (ID INTEGER);\n"
                              "INSERT INTO T VALUES (1, '\xC3\xA9', 1.255);\n"
                              "INSERT INTO T VALUES (2, 'long', 2);\n"
                              "INSERT INTO T VALUES (3, NULL, -0.5);\n"
                              "INSERT INTO U VALUES (1);\n"
                              "INSERT INTO T VALUES (1, 'dup', 0);\n"
                              "INSERT INTO T VALUES (4, 'x''', 1e2);\n"
                              "ALTER TABLE T DROP N;\n"
                              "INSERT INTO T VALUES (5, 'new');\n";
    QList<ProcessRun> runs;
    QList<QStringList> stored;
    for (const QStringList& option : {QStringList{}, QStringList{"--no-fast-insert"}}) {
        const QString db = program.cur() + QString::number(runs.size()) + ".fdb";
        ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
        runs << run(QStringList{"--database", db, "--charset", "UTF8", "--encoding", "UTF-8"} + option +
                    QStringList{writeScript("runs.sql", script)});
        stored << rows(db, "SELECT ID || ' ' || COALESCE(S, '-') FROM T ORDER BY ID");
    }
    EXPECT_EQ(runs[0].exitCode, kExitFailed);
    EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
    EXPECT_TRUE(runs[0].err.contains("recodex: line 4: ")) << runs[0].err.toStdString();
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_EQ(stored[0], (QStringList{"1 \u00E9", "3 -", "4 x'", "5 new"}));
    EXPECT_EQ(stored[1], stored[0]);
}

struct EncodingCase {
    const char* name;
    QStringList options;
    QByteArray bytes; // the text literal's bytes in the script
    const char* stored;
};

void PrintTo(const EncodingCase& row, std::ostream* os) { *os << row.name; }

class ExecEncodingTest : public ExecCommandTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(ExecEncodingTest, ScriptTextArrivesAsWritten)
{
    const QString db = program.cur() + "enc.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    const QByteArray script = "CREATE TABLE T (S VARCHAR(10));\nINSERT INTO T VALUES ('" + GetParam().bytes + "');\n";
    const ProcessRun r = run(QStringList{"--database", db} + GetParam().options +
                             QStringList{writeScript("e.sql", script)});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(rows(db, "SELECT S FROM T"), QStringList{QString::fromUtf8(GetParam().stored)});
}

INSTANTIATE_TEST_SUITE_P(
    Exec, ExecEncodingTest,
    ::testing::Values(
        // Without a mark the script is ANSI (1252 here) and goes out in it.
        EncodingCase{"ansi_by_default", {"--charset", "WIN1252"}, "\xE9\x80", "\xC3\xA9\xE2\x82\xAC"},
        EncodingCase{
            "utf8_named", {"--charset", "UTF8", "--encoding", "utf-8"}, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        EncodingCase{"other_code_page_named",
                     {"--charset", "UTF8", "--encoding", "windows-1251"},
                     "\xC6\xE8",
                     "\xD0\x96\xD0\xB8"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExecCommandTest, ByteOrderMarkWinsOverEncoding)
{
    const QString db = program.cur() + "bom.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    const QString path = writeScript("m.sql", "\xEF\xBB\xBF"
                                              "CREATE TABLE T (S VARCHAR(10));\nINSERT INTO T VALUES ('\xC3\xA9');\n");
    EXPECT_EQ(run({"--database", db, "--charset", "UTF8", path}).exitCode, kExitOk);
    const ProcessRun r = run({"--database", db, "--charset", "UTF8", "--encoding", "windows-1251",
                              writeScript("n.sql", "\xEF\xBB\xBF"
                                                   "INSERT INTO T VALUES ('\xC3\xA9');\n")});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    EXPECT_EQ(rows(db, "SELECT S FROM T"), (QStringList{"\u00E9", "\u00E9"}));
}

struct ExecUsageCase {
    const char* name;
    QStringList arguments;
    const char* mentions;
};

void PrintTo(const ExecUsageCase& row, std::ostream* os) { *os << row.name; }

class ExecUsageTest : public ExecCommandTest, public ::testing::WithParamInterface<ExecUsageCase> {};

TEST_P(ExecUsageTest, WrongCommandLineIsAUsageError)
{
    const ProcessRun r = run(GetParam().arguments);
    EXPECT_EQ(r.exitCode, kExitUsage);
    EXPECT_TRUE(r.err.contains(GetParam().mentions)) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Exec, ExecUsageTest,
    ::testing::Values(
        ExecUsageCase{"no_script", {}, "exec needs the SCRIPT"},
        ExecUsageCase{"two_scripts", {"a.sql", "b.sql"}, "exec takes one SCRIPT"},
        ExecUsageCase{"convert_option", {"--steps", "1", "a.sql"}, "--steps does not apply to exec"},
        ExecUsageCase{"unknown_encoding", {"--encoding", "no-such", "a.sql"}, "unknown encoding \"no-such\""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExecCommandTest, CharacterTheLexerRejectsIsReportedOnceAndEndsTheRun)
{
    const QString db = program.cur() + "lex.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    const QByteArray script =
        "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\nINSERT \x01 INTO T VALUES (2);\n"
        "INSERT INTO T VALUES (3);\n";
    const ProcessRun r = run({"--database", db, writeScript("lex.sql", script)});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(r.err.count("unknown symbol"), 1) << r.err.toStdString();
    EXPECT_EQ(rows(db, "SELECT ID FROM T"), QStringList{"1"});
}

// The cut script: a DELETE without its terminator at the end is
// refused as isql refuses it, and the table keeps its rows.
TEST_F(ExecCommandTest, LastStatementWithoutTerminatorIsNotRun)
{
    const QString db = program.cur() + "cut.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    const ProcessRun made = run({"--database", db,
                                 writeScript("made.sql", "CREATE TABLE CUST (ID INTEGER);\n"
                                                         "INSERT INTO CUST VALUES (1);\n")});
    ASSERT_EQ(made.exitCode, kExitOk) << made.err.toStdString();
    const ProcessRun r = run({"--database", db, writeScript("cut.sql", "DELETE FROM CUST")});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(QString::fromUtf8(r.err),
              "recodex: line 1: Expected end of statement, encountered EOF\nDELETE FROM CUST\n");
    EXPECT_EQ(rows(db, "SELECT ID FROM CUST"), QStringList{"1"});
}

// Bytes that are not valid in the script's encoding are refused before any
// statement runs, by line and column; in an INPUT file, before any of its
// statements runs.
TEST_F(ExecCommandTest, InvalidTextIsRefusedBeforeAnythingRuns)
{
    const QString db = program.cur() + "text.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    const QString script = writeScript("bad.sql", "CREATE TABLE T (S VARCHAR(20));\nINSERT INTO T VALUES ('good');\n"
                                                  "INSERT INTO T VALUES ('bad \xE9\xE8 utf');\n");
    const ProcessRun r = run({"--database", db, "--charset", "UTF8", "--encoding", "UTF-8", script});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(QString::fromUtf8(r.err),
              "recodex: " + script + ": the byte E9 at line 3, column 28 is not valid UTF-8; nothing was run\n");
    EXPECT_TRUE(rows(db, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'") == QStringList{"0"});

    writeScript("inner.sql", "INSERT INTO T VALUES ('inner');\nINSERT INTO T VALUES ('\xFF');\n");
    const ProcessRun input = run({"--database", db, "--charset", "UTF8", "--encoding", "UTF-8",
                                  writeScript("outer.sql", "CREATE TABLE T (S VARCHAR(20));\nINPUT inner.sql;\n"
                                                           "INSERT INTO T VALUES ('after');\n")});
    EXPECT_EQ(input.exitCode, kExitFailed);
    EXPECT_TRUE(input.err.contains("recodex: line 2: INPUT inner.sql is refused, nothing of it was run: "))
        << input.err.toStdString();
    EXPECT_TRUE(input.err.contains("the byte FF at line 2, column 24 is not valid UTF-8")) << input.err.toStdString();
    EXPECT_EQ(rows(db, "SELECT S FROM T"), QStringList{"after"});
}

// INPUT that names its own file, or a file that names it back, is refused
// naming the chain (isql runs it until it runs out of files); a chain of
// files deeper than the limit is refused at the limit.
TEST_F(ExecCommandTest, InputCyclesAndDeepChainsAreRefused)
{
    const QString db = program.cur() + "input.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    ASSERT_EQ(run({"--database", db, writeScript("t.sql", "CREATE TABLE T (S VARCHAR(10));\n")}).exitCode, kExitOk);
    const QString self = QFileInfo(writeScript("self.sql", "INSERT INTO T VALUES ('self');\nINPUT self.sql;\n"))
                             .canonicalFilePath();
    const ProcessRun selfRun = run({"--database", db, self});
    EXPECT_EQ(selfRun.exitCode, kExitFailed);
    EXPECT_EQ(QString::fromUtf8(selfRun.err),
              "recodex: line 2: INPUT self.sql is refused: the file is already running, a cycle: " + self + " -> " +
                  self + "\nINPUT self.sql\n");
    EXPECT_EQ(rows(db, "SELECT S FROM T"), QStringList{"self"});

    const QString a = QFileInfo(writeScript("a.sql", "INSERT INTO T VALUES ('a');\nINPUT b.sql;\n"))
                          .canonicalFilePath();
    const QString b = QFileInfo(writeScript("b.sql", "INSERT INTO T VALUES ('b');\nINPUT a.sql;\n"))
                          .canonicalFilePath();
    const ProcessRun cycle = run({"--database", db, a});
    EXPECT_EQ(cycle.exitCode, kExitFailed);
    EXPECT_TRUE(cycle.err.contains(("a cycle: " + a + " -> " + b + " -> " + a).toUtf8())) << cycle.err.toStdString();
    EXPECT_EQ(rows(db, "SELECT S FROM T ORDER BY S"), (QStringList{"a", "b", "self"}));

    for (int i = 0; i < 40; ++i)
        writeScript(QStringLiteral("deep%1.sql").arg(i),
                    QStringLiteral("INSERT INTO T VALUES ('d%1');\nINPUT deep%2.sql;\n").arg(i).arg(i + 1).toUtf8());
    const ProcessRun deep = run({"--database", db, program.cur() + "deep0.sql"});
    EXPECT_EQ(deep.exitCode, kExitFailed);
    EXPECT_TRUE(deep.err.contains("INPUT deep32.sql is refused: INPUT files nest more than 32 deep: "))
        << deep.err.toStdString();
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM T WHERE S STARTING WITH 'd'"), QStringList{"32"});
}

// A full disk ends the run at once, named once, and what the script had not
// committed is rolled back. The database file may not grow past a size limit
// (RLIMIT_FSIZE, set by the shell that starts the program), so the engine
// cannot write a page, as on a full disk.
TEST_F(ExecCommandTest, FullDiskEndsTheRunAtOnce)
{
    const QString db = program.cur() + "full.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(db), "");
    // Rows that the engine cannot compress: 2,000 of them need far more
    // room than the limit leaves.
    QByteArray script = "CREATE TABLE T (ID INTEGER, S VARCHAR(800));\n";
    quint32 seed = 12345;
    for (int id = 1; id <= 2000; ++id) {
        QByteArray text;
        for (int i = 0; i < 800; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += "0123456789abcdef"[(seed >> 16) & 15];
        }
        script += "INSERT INTO T VALUES (" + QByteArray::number(id) + ", '" + text + "');\n";
    }
    const QString path = writeScript("full.sql", script);
    // In the 512-byte blocks of sh's ulimit; never below what the engine's
    // lock files take.
    const qint64 blocks = std::max<qint64>(QFileInfo(db).size() + 256 * 1024, 2 * 1024 * 1024) / 512;
    const ProcessRun r = testing::runProgram(
        "/bin/sh", program.cur(),
        {"-c", QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(blocks), executable, "exec",
         "--database", db, path},
        {{"LANG", "C.UTF-8"}, {"RECODEX_ANSI_CODEPAGE", "1252"}});
    EXPECT_EQ(r.exitCode, kExitFailed) << r.err.left(2000).toStdString();
    EXPECT_EQ(r.err.count("recodex: line "), 1) << r.err.left(2000).toStdString();
    EXPECT_TRUE(r.err.contains("Error while trying to write to file")) << r.err.left(2000).toStdString();
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM T"), QStringList{"0"});
}

// exec reads the keys of the connection it makes, and no others: on a first
// run each is written with its default, in the reverse order of the reads.
TEST_F(ExecCommandTest, FirstRunWritesTheKeysItReadsInReverseReadOrder)
{
    ASSERT_TRUE(QFile::remove(program.settingsPath()));
    const QString db = program.cur() + "first.fdb";
    const ProcessRun r = run({writeScript("first.sql", "CREATE DATABASE '" + db.toUtf8() + "';\n")});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    EXPECT_EQ(program.settingsBytes(), "\xEF\xBB\xBF[DB]\r\nlibrary=" + defaultClientLibrary().toUtf8() +
                                           "\r\npassword=" + QByteArray(build::kDefaultPassword) +
                                           "\r\nusername=SYSDBA\r\n");
}

TEST_F(ExecCommandTest, MissingScriptFails)
{
    const ProcessRun r = run({program.cur() + "absent.sql"});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_TRUE(r.err.contains("cannot open")) << r.err.toStdString();
}

} // namespace
} // namespace recodex
