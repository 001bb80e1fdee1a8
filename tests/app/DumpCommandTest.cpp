// `recodex dump` as a user runs it: the program copied into a temporary
// program directory, the script written as UTF-8 with a byte-order mark to a
// file or standard output, read back by `recodex exec` into an empty copy of
// the schema, and the usage errors.
#include "app/CommandLine.h"
#include "support/CopiedProgram.h"
#include "support/ProgramDirFixture.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>

namespace recodex {
namespace {

using testing::ProcessRun;
using testing::ProgramDirFixture;

// Fixture for each test: a fresh program directory holding a copy of the built program and a
// settings file with SYSDBA credentials, the installed client library and ISO8859_1 as the
// charset.
class DumpCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir().isValid());
        // Every test here attaches a database, so without a client library the tests are skipped
        // rather than failed.
        if (testing::clientLibraryPath().isEmpty())
            GTEST_SKIP() << "no Firebird client library installed";
        const QString built = testing::builtProgram();
        ASSERT_FALSE(built.isEmpty()) << "the program is not built";
        // The program runs from its copy inside the temporary directory, so the settings.ini it
        // reads is the fixture's.
        executable = program.cur() + "recodex";
        ASSERT_TRUE(QFile::copy(built, executable));
        // There is no path key here, so a dump without --database has no database unless a test
        // appends one.
        program.writeSettings("[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nlibrary=" +
                              testing::clientLibraryPath().toUtf8() + "\r\nCharset=ISO8859_1\r\n");
    }

    ProcessRun run(const QStringList& arguments)
    {
        // The environment fixes a UTF-8 locale and an ANSI code page of 1252 for the run, whatever
        // the host uses.
        return testing::runProgram(executable, program.cur(), arguments,
                                   {{"LANG", "C.UTF-8"}, {"RECODEX_ANSI_CODEPAGE", "1252"}});
    }

    // Reads one column back over a UTF8 connection, so non-ASCII text compares as Unicode whatever
    // charset the database has.
    QStringList rows(const QString& database, const QString& sql)
    {
        TFbConnection db;
        testing::configureConnection(db, database, QStringLiteral("UTF8"), true);
        return testing::column(db, sql);
    }

    // A database with the dump's test tables; rows only when asked.
    QString database(const QString& name, bool withRows)
    {
        // The database is ISO8859_1 and the rows go in over a UTF8 connection, so the dump must
        // turn stored one-byte text back into UTF-8.
        const QString path = program.cur() + name;
        // createDatabase returns an error text, and an empty one means success.
        EXPECT_EQ(ProgramDirFixture::createDatabase(path, QStringLiteral("ISO8859_1")), "");
        // Quoted "Mixed" keeps its mixed case, while unquoted T is stored upper case; the dump
        // names both quoted.
        QStringList statements = {"CREATE TABLE \"Mixed\" (ID INTEGER, S VARCHAR(20))", "CREATE TABLE T (ID INTEGER)"};
        if (withRows)
            statements << QStringLiteral("INSERT INTO \"Mixed\" VALUES (1, 'Gr\u00f6\u00dfe ''x''')")
                       << "INSERT INTO \"Mixed\" VALUES (2, NULL)"
                       << "INSERT INTO T VALUES (7)";
        TFbConnection db;
        testing::configureConnection(db, path, QStringLiteral("UTF8"), true);
        db.Connect();
        for (const QString& statement : statements)
            db.ExecuteDirect(statement);
        db.Disconnect();
        return path;
    }

    ProgramDirFixture program;
    QString executable;
};

TEST_F(DumpCommandTest, ScriptInUtf8WithMarkReloadsThroughExec)
{
    const QString source = database("source.fdb", true);
    // The target has the same tables but no rows, so after exec it holds only what the script
    // inserted.
    const QString target = database("target.fdb", false);
    const QString script = program.cur() + "data.sql";
    const ProcessRun dumped = run({"dump", "--database", source, "--output", script});
    ASSERT_EQ(dumped.exitCode, kExitOk) << dumped.err.toStdString();
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // EF BB BF is the UTF-8 byte-order mark, and a version comment follows it directly.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF-- Recodex version: ")) << bytes.left(40).toStdString();
    // ö and ß read from the source appear in the script as C3 B6 and C3 9F, and statements end in
    // CRLF.
    EXPECT_TRUE(bytes.contains("\r\nINSERT INTO \"Mixed\" VALUES (1, 'Gr\xC3\xB6\xC3\x9F"
                               "e ''x''');\r\n"));

    const ProcessRun loaded = run({"exec", "--database", target, "--charset", "UTF8", script});
    ASSERT_EQ(loaded.exitCode, kExitOk) << loaded.err.toStdString();
    // COALESCE shows NULL as '-', so row 2 must come back as NULL, not as an empty string.
    EXPECT_EQ(rows(target, "SELECT ID || ':' || COALESCE(S, '-') FROM \"Mixed\" ORDER BY ID"),
              (QStringList{QStringLiteral("1:Gr\u00f6\u00dfe 'x'"), "2:-"}));
    EXPECT_EQ(rows(target, "SELECT ID FROM T"), QStringList{"7"});
}

TEST_F(DumpCommandTest, TablesAndQueryChooseTheRowsAndStandardOutputIsTheDefault)
{
    const QString source = database("source.fdb", true);
    // Without --database, the database being converted (settings' path).
    QFile settings(program.settingsPath());
    ASSERT_TRUE(settings.open(QIODevice::Append));
    // The appended key lands in the [DB] section, the last section of the settings file.
    settings.write("path=" + source.toUtf8() + "\r\n");
    settings.close();
    // Lower-case t still selects the table stored as T. Without --output, the script goes to
    // standard output.
    const ProcessRun tables = run({"dump", "--tables", "t"});
    ASSERT_EQ(tables.exitCode, kExitOk) << tables.err.toStdString();
    // A DELETE before each table's rows makes a reload replace them. The trailer counts rows per
    // table, then tables and statements: 1 DELETE + 1 INSERT = 2.
    EXPECT_TRUE(tables.out.endsWith("\r\n\r\nDELETE FROM \"T\";\r\nINSERT INTO \"T\" VALUES (7);\r\n\r\n"
                                    "-- Recodex data end: row counts of 1 table\r\n-- \"T\" 1\r\n"
                                    "-- Recodex data end: 1 table, 2 statements\r\n"))
        << tables.out.toStdString();
    EXPECT_FALSE(tables.out.contains("Mixed"));

    // "-" names standard output outright. Rows chosen by --query produce an INSERT that lists only
    // the queried column.
    const ProcessRun query = run(
        {"dump", "--database", source, "--output", "-", "--query", "SELECT ID FROM \"Mixed\" WHERE S IS NULL"});
    ASSERT_EQ(query.exitCode, kExitOk) << query.err.toStdString();
    EXPECT_TRUE(query.out.contains("\r\nDELETE FROM \"Mixed\";\r\nINSERT INTO \"Mixed\"(\"ID\") VALUES (2);\r\n\r\n"
                                   "-- Recodex data end: row counts of 1 table\r\n-- \"Mixed\" 1\r\n"))
        << query.out.toStdString();
}

// One refused command line: its arguments, the expected exit code, and text that standard error
// must contain.
struct DumpUsageCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* mentions;
};

void PrintTo(const DumpUsageCase& row, std::ostream* os) { *os << row.name; }

class DumpUsageTest : public DumpCommandTest, public ::testing::WithParamInterface<DumpUsageCase> {};

TEST_P(DumpUsageTest, IsRefusedWithItsReason)
{
    const ProcessRun r = run(GetParam().arguments);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_TRUE(r.err.contains(GetParam().mentions)) << r.err.toStdString();
    QFile settings(program.settingsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // SetUp wrote no path key, and a refused run must not add one.
    EXPECT_FALSE(settings.readAll().contains("path=")) << "the command line never writes path";
}

// A database that does not exist is a failed run (kExitFailed), not a usage error.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpUsageTest,
    ::testing::Values(
        DumpUsageCase{
            "no_database", {"dump"}, kExitUsage, "no database to dump: give --database or set path in settings.ini"},
        DumpUsageCase{"argument", {"dump", "x.fdb"}, kExitUsage, "dump takes no argument"},
        DumpUsageCase{"exec_option", {"dump", "--bail"}, kExitUsage, "--bail does not apply to dump"},
        DumpUsageCase{
            "fast_insert_option", {"dump", "--no-fast-insert"}, kExitUsage, "--no-fast-insert does not apply to dump"},
        DumpUsageCase{
            "dump_option_on_exec", {"exec", "--tables", "T", "a.sql"}, kExitUsage, "--tables does not apply to exec"},
        DumpUsageCase{"missing_database", {"dump", "--database", "/no/such.fdb"}, kExitFailed, "recodex: "}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace recodex
