// `recodex check` and `recodex verify` as a user runs them: the built program
// copied into a program directory of the test's own (settings.ini naming the
// installed client library, fb/ beside it), exit statuses 0, 1 and 2, the
// plain-text report on standard output and the HTML page with --report.
#include "VerifyFixtures.h"
#include "support/CopiedProgram.h"
#include "support/ProgramDirFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace recodex {
namespace {

using namespace recodex::testing;

// Fixture giving each test a program directory of its own. SetUp copies the built executable into
// it as "recodex", adds the installed client library, links gbak into the fb folder, creates
// fb/main.fdb and writes settings.ini. Each test then runs that copy through Run and reads its
// exit status and both output streams.
class ReportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing Firebird installation skips the test with the reason InstalledFirebirdMissing
        // returns. A missing build instead fails the test, through the assertion below.
        const QString missing = InstalledFirebirdMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        const QString built = builtProgram();
        ASSERT_FALSE(built.isEmpty()) << "the program is not built";
        ASSERT_TRUE(program_.dir().isValid());
        // cur() is prefixed directly to the file name, so the executable sits beside settings.ini
        // and the fb folder, where the tests expect the program to find them.
        executable_ = program_.cur() + QStringLiteral("recodex");
        ASSERT_TRUE(QFile::copy(built, executable_));
        const QString fbFailure = program_.addClientLibrary();
        ASSERT_TRUE(fbFailure.isEmpty()) << fbFailure.toStdString();
        // Puts the system's gbak at the path fbPath gives for "gbak", so the program directory
        // carries that tool in its fb folder.
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/gbak"), program_.fbPath(QStringLiteral("gbak"))));
        // fb/main.fdb must exist before any run: VerifyExitsOneWhenAnythingDiffers snapshots its
        // bytes to show that reading the settings never attached it.
        const QString mainFailure = ProgramDirFixture::createDatabase(program_.fbPath(QStringLiteral("main.fdb")));
        ASSERT_TRUE(mainFailure.isEmpty()) << mainFailure.toStdString();
        // Settings use CRLF line ends, SYSDBA credentials, Charset ISO8859_1 and a library entry
        // naming the installed client library. Written last, after the fb folder is filled.
        program_.writeSettings("[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nCharset=ISO8859_1\r\nlibrary=" +
                               kInstalledClientLibrary.toUtf8() + "\r\n");
    }

    // Creates database `name` in the program directory by running an isql script written to
    // `name`.sql, made of the create line followed by `ddl`. It uses EXPECT rather than ASSERT
    // because gtest's ASSERT macros only compile in functions returning void. On a failure the
    // path is still returned and the test goes on.
    QString Database(const QString& name, const QString& ddl)
    {
        const QString path = program_.cur() + name;
        const QString failure = RunIsqlScript(InstalledIsql(), path + QStringLiteral(".sql"),
                                              CreateDatabaseLine(path) + ddl);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return path;
    }

    // Runs the copied executable with the program directory as working directory and two
    // environment entries: LANG as C.UTF-8 and RECODEX_ANSI_CODEPAGE as 1252. Every test runs
    // under these.
    ProcessRun Run(const QStringList& arguments)
    {
        return runProgram(executable_, program_.cur(), arguments,
                          {{"LANG", "C.UTF-8"}, {"RECODEX_ANSI_CODEPAGE", "1252"}});
    }

    // Decodes the output as UTF-8, trims surrounding whitespace and keeps the text after the last
    // newline. For "a\nb\n" it returns "b". Empty output gives an empty string.
    static QString LastLine(const QByteArray& out) { return QString::fromUtf8(out).trimmed().section('\n', -1); }

    ProgramDirFixture program_;
    QString executable_;
};

// Both commands take credentials and tools from settings.ini and nothing else:
// one that cannot be read ends them with its reason before any database is
// opened, instead of a report made with empty credentials.
TEST_F(ReportCommandsTest, UnreadableSettingsEndBothCommandsWithTheReason)
{
    // The database is created before settings.ini is replaced, since its creation goes through
    // isql and not through the settings.
    const QString database = Database(QStringLiteral("some.fdb"), "CREATE TABLE T (ID INTEGER);\n");
    const QString settings = program_.cur() + QStringLiteral("settings.ini");
    ASSERT_TRUE(QFile::remove(settings));
    // A directory named settings.ini makes the file exist but unreadable as text, which is the
    // failure both commands must report.
    ASSERT_TRUE(QDir().mkdir(settings));
    // verify needs two databases, so it is given the same one twice. Only the settings failure can
    // end either run.
    for (const QStringList& arguments : {QStringList{"check", database}, QStringList{"verify", database, database}}) {
        const ProcessRun r = Run(arguments);
        EXPECT_EQ(r.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("recodex: ") && r.err.contains("settings.ini")) << r.err.toStdString();
    }
}

// A clean database exits 0. A VARCHAR(600) column under an index exits 1, because its UTF8 key
// cannot fit a page.
TEST_F(ReportCommandsTest, CheckExitsOneWhenSomethingWillFailAndWritesThePage)
{
    const QString clean = Database(QStringLiteral("clean.fdb"),
                                   "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));\n"
                                   "INSERT INTO T VALUES (1, 'Zoë');\n");
    ProcessRun r = Run({"check", clean});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(LastLine(r.out), QStringLiteral("0 errors, 0 warnings, 2 notes: nothing blocks the conversion"));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    const QString broken = Database(QStringLiteral("broken.fdb"),
                                    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(600));\n"
                                    "CREATE INDEX IX_T_NAME ON T (NAME);\n");
    const QString page = program_.cur() + QStringLiteral("check.html");
    // --report and its file come before the database. The page is written in the program
    // directory, so it disappears with the fixture.
    r = Run({"check", "--report", page, broken});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The 2,400 is the column's 600 characters at 4 bytes each, well above the 2,039 the report
    // gives for 8,192-byte pages.
    EXPECT_TRUE(r.out.contains("  1. Index key too long for UTF8: index IX_T_NAME of T (NAME)\n"
                               "     as UTF8 its key takes up to 2,400 bytes; pages of 8,192 bytes allow 2,039\n"))
        << r.out.toStdString();
    EXPECT_EQ(LastLine(r.out), QStringLiteral("1 error, 0 warnings, 2 notes: the conversion will fail"));
    QFile html(page);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains("<h3>Index key too long for UTF8</h3>"));
}

TEST_F(ReportCommandsTest, VerifyExitsOneWhenAnythingDiffers)
{
    const QString ddl = QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));\n"
                                       "INSERT INTO T VALUES (1, 'Zoë');\n");
    const QString original = Database(QStringLiteral("original.fdb"), ddl);
    const QString same = Database(QStringLiteral("same.fdb"), ddl);
    // Returns the whole file, or an empty array when it cannot be opened.
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Snapshots the original and fb/main.fdb before the run, so the comparisons below can show
    // that neither was rewritten.
    const QByteArray untouched = bytes(original);
    const QString fbMain = program_.fbPath(QStringLiteral("main.fdb"));
    const QByteArray fbMainBefore = bytes(fbMain);
    ProcessRun r = Run({"verify", original, same});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(LastLine(r.out), QStringLiteral("verified: 1 table, 1 row, 0 differences"));
    // ORIGINAL is read through a copy: no attach rewrote its pages, the report
    // names it, and the copy is gone.
    EXPECT_TRUE(bytes(original) == untouched);
    EXPECT_TRUE(r.out.contains(("Original:  " + original + "\n").toUtf8())) << r.out.toStdString();
    // The program reads the original through a copy with ".verifying" appended to its name. That
    // copy must not outlive the run.
    EXPECT_FALSE(QFileInfo::exists(original + ".verifying"));
    // The settings are read without the fb folder's main.fdb: nothing
    // attached it, which would have rewritten its header.
    EXPECT_TRUE(bytes(fbMain) == fbMainBefore);

    // Differs from the original only in 'Zoe' for 'Zoë', so exactly one difference is expected,
    // and with it exit status 1.
    const QString other = Database(QStringLiteral("other.fdb"),
                                   "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));\n"
                                   "INSERT INTO T VALUES (1, 'Zoe');\n");
    const QString page = program_.cur() + QStringLiteral("verify.html");
    r = Run({"verify", "--report", page, original, other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("  T  ID=1  NAME: original 'Zoë', converted 'Zoe'\n")) << r.out.toStdString();
    EXPECT_EQ(LastLine(r.out), QStringLiteral("verified: 1 table, 1 row, 1 difference"));
    EXPECT_TRUE(QFile::exists(page));
}

// One command-line mistake. The name titles the test and is all PrintTo shows. The message is a
// substring expected on standard error.
struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* message;
};

// Prints only the case name, so gtest's messages stay short instead of dumping the QStringList.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Inherits the full program-directory SetUp. a.fdb and b.fdb are never created, so each case
// expects the command line to be refused with status 2 rather than any database error.
class ReportUsageTest : public ReportCommandsTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ReportUsageTest, WrongCommandLineExitsTwo)
{
    const ProcessRun r = Run(GetParam().arguments);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(GetParam().message)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// The lambda names each instance after its case. gtest accepts only letters, digits and
// underscores there, which every name given satisfies.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportUsageTest,
    ::testing::Values(UsageCase{"CheckWithoutDatabase", {"check"}, "check needs the DATABASE"},
                      UsageCase{"CheckWithTwo", {"check", "a.fdb", "b.fdb"}, "check takes one DATABASE"},
                      UsageCase{"VerifyWithOne", {"verify", "a.fdb"}, "the ORIGINAL and the CONVERTED"},
                      UsageCase{"UnknownOption", {"check", "--bogus", "a.fdb"}, "bogus"},
                      UsageCase{"ReportWithoutFile", {"verify", "a.fdb", "b.fdb", "--report"}, "report"},
                      UsageCase{"NullsOnCheck", {"check", "--removed-nulls", "a.fdb"}, "does not apply to check"}),
    [](const ::testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace recodex
