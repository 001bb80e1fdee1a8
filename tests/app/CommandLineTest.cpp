// The command line as a user runs it: the program is copied into a temporary
// program directory (so that settings.ini and fb/ are the test's own) and run
// as a process; its output is compared line by line. Also the step list.
#include "app/CommandLine.h"
#include "pipeline/BuildConfig.h"
#include "CopiedProgram.h"
#include "pipeline/ProgramDirFixture.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace recodex {
namespace {

using testing::ProgramDirFixture;
using testing::separatorLine;

using testing::ProcessRun;

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir().isValid());
        const QString built = testing::builtProgram();
        if (built.isEmpty())
            GTEST_SKIP() << "the program is not built";
        executable = program.cur() + "recodex";
        ASSERT_TRUE(QFile::copy(built, executable));
        builtFb = QFileInfo(built).path() + "/fb/";
    }

    // fb/ as the build lays it out: the client library link and a copy of
    // the empty main.fdb that the build created.
    void addBuiltFb()
    {
        if (!QFile::exists(builtFb + "main.fdb") || !QFile::exists(builtFb + "libfbclient.so"))
            GTEST_SKIP() << "the build has not laid out " << builtFb.toStdString();
        QDir().mkpath(program.cur() + "fb");
        ASSERT_TRUE(QFile::link(QFileInfo(builtFb + "libfbclient.so").symLinkTarget(),
                                program.fbPath("libfbclient.so")));
        ASSERT_TRUE(QFile::link(QFileInfo(builtFb + "gbak").symLinkTarget(), program.fbPath("gbak")));
        ASSERT_TRUE(QFile::copy(builtFb + "main.fdb", program.fbPath("main.fdb")));
    }

    ProcessRun run(const QStringList& arguments, const QString& locale = "C.UTF-8")
    {
        return testing::runProgram(executable, program.cur(), arguments, {{"LANG", locale}, {"LC_ALL", locale}});
    }

    ProgramDirFixture program;
    QString executable;
    QString builtFb;
};

QStringList lines(const QByteArray& bytes)
{
    QStringList result = QString::fromUtf8(bytes).split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

TEST_F(CommandLineTest, StartUpPrintsTheConnectLineInUtf8WhateverTheLocaleAndRefusesAStepNotBuilt)
{
    addBuiltFb();
    // The connect line of the start-up names the remembered path, before
    // DATABASE takes its place; the command line never stores DATABASE.
    const QString remembered = program.cur() + "Bäckerei – Ω.fdb";
    const QByteArray settings = "\xEF\xBB\xBF[DB]\r\npath=" + remembered.toUtf8() + "\r\n";
    program.writeSettings(settings);
    const ProcessRun r = run({"convert", "--steps", "1", program.cur() + "other.fdb"}, "C");

    EXPECT_EQ(lines(r.out), QStringList({separatorLine(), remembered + " ISO8859_1  connected", separatorLine()}));
    if (!TConverter::isAvailable(Step::PreConvert)) {
        EXPECT_EQ(r.exitCode, kExitUsage);
        EXPECT_EQ(lines(r.err),
                  QStringList({"recodex: step 1 (1. pre convert) is not available in this version"}));
    } else {
        EXPECT_EQ(r.exitCode, kExitFailed);
        EXPECT_EQ(lines(r.err), QStringList({"recodex: select DB"}));
    }
    const QByteArray after = program.settingsBytes();
    EXPECT_TRUE(after.startsWith("\xEF\xBB\xBF[DB]\r\n")) << after.toStdString();
    EXPECT_TRUE(after.endsWith("\r\npath=" + remembered.toUtf8() + "\r\n")) << after.toStdString();
    EXPECT_FALSE(r.out.contains(build::kDefaultPassword));
    EXPECT_FALSE(r.err.contains(build::kDefaultPassword));
}

TEST_F(CommandLineTest, StartUpErrorGoesToStandardErrorAndTheLogToStandardOutput)
{
    QDir().mkpath(program.cur() + "fb");
    ASSERT_TRUE(QFile::link(testing::kInstalledClient, program.fbPath("libfbclient.so")));
    const ProcessRun r = run({"convert", "--steps", "auto", program.cur() + "x.fdb"});
    // The database error: separator, its status texts one per line, separator
    // on standard output; the same texts on standard error.
    QStringList out = lines(r.out);
    ASSERT_GE(out.size(), 3) << r.out.toStdString();
    EXPECT_EQ(out.takeFirst(), separatorLine());
    EXPECT_EQ(out.takeLast(), separatorLine());
    EXPECT_FALSE(r.err.contains('\r'));
    out.first().prepend("recodex: ");
    EXPECT_EQ(lines(r.err).mid(0, out.size()), out);
    EXPECT_TRUE(r.err.contains("main.fdb")) << r.err.toStdString();
    EXPECT_NE(r.exitCode, kExitOk);
}

// A database of one table with accented names, as a legacy database to
// convert.
std::unique_ptr<testing::TestDatabase> legacyDatabase()
{
    auto db = std::make_unique<testing::TestDatabase>(QStringLiteral("ISO8859_1"), QStringLiteral("shop"));
    if (db->ok())
        db->execute({"CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
                     "INSERT INTO CUSTOMERS VALUES (1, 'Jürgen Müller')"});
    return db;
}

// Step 1 from the command line: the log on standard output, and while gbak
// runs, one plain line per table on standard error (not a terminal).
TEST_F(CommandLineTest, PreConvertRebuildsAndNamesEachTableOnStandardError)
{
    addBuiltFb();
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    const ProcessRun r = run({"convert", "--steps", "1", db->path()});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.last(), "pre convert succeed!");
    EXPECT_TRUE(out.contains(QString("The database as it was before this step is kept as %1.original; Recodex never "
                                     "deletes it.")
                                 .arg(db->path())))
        << r.out.toStdString();
    EXPECT_EQ(lines(r.err), QStringList({"recodex: backing up table CUSTOMERS", "recodex: restoring table CUSTOMERS"}));
    EXPECT_TRUE(QFileInfo::exists(db->path() + "~"));
    EXPECT_TRUE(QFileInfo::exists(program.cur() + "tmp.fbk"));
}

// On a terminal the table gbak works on stands on the progress bar, which
// is wiped before each log line.
TEST_F(CommandLineTest, ProgressBarOnATerminalNamesTheTableGbakWorksOn)
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    addBuiltFb();
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    const ProcessRun r = testing::runProgram(
        script, program.cur(),
        {"-qec", QString("'%1' convert --steps 1 '%2'").arg(executable, db->path()), "/dev/null"},
        {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.exitCode, kExitOk) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\rstep 1/5 [####................] backing up table CUSTOMERS\x1b[K"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\rstep 1/5 [####................] restoring table CUSTOMERS\x1b[K"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\r\x1b[Kpre convert succeed!")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("recodex: backing up")) << "plain progress lines on a terminal";
}

// A step that fails ends the list: the later steps do not run, the error is
// on standard error with the tool's own words, and the exit status is 1.
TEST_F(CommandLineTest, FailingStepEndsTheListWithExitStatusOne)
{
    addBuiltFb();
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    const QString gbak = program.cur() + "gbak-standin";
    QFile script(gbak);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'gbak: ERROR:the stand-in refuses' >&2\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program.writeSettings("[DB]\r\ngbak=" + gbak.toUtf8() + "\r\n");

    const ProcessRun r = run({"convert", "--steps", "1,3", db->path()});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_TRUE(r.err.contains("recodex: The backup of")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("gbak: ERROR:the stand-in refuses")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("utf8 succeed!")) << "step 3 ran after step 1 failed";
    EXPECT_FALSE(r.out.contains("pre convert succeed!"));
    EXPECT_TRUE(QFileInfo(db->path()).isFile());
    EXPECT_FALSE(QFileInfo::exists(db->path() + "~"));
}

// Auto runs five steps; while one is not built, the command line refuses it
// by name before any step runs.
TEST_F(CommandLineTest, AutoIsRefusedBeforeAnyStepWhileItsStepsAreMissing)
{
    const std::vector<Step> missing = TConverter::missingSteps(Step::Auto);
    if (missing.empty())
        GTEST_SKIP() << "every step of auto is built";
    addBuiltFb();
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    const ProcessRun r = run({"convert", db->path()});
    EXPECT_EQ(r.exitCode, kExitUsage);
    ASSERT_EQ(lines(r.err).size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("recodex: step auto (auto) is not available in this version: it runs steps not "
                                 "built yet, "))
        << r.err.toStdString();
    for (Step step : missing)
        EXPECT_TRUE(r.err.contains(TConverter::displayCaption(TConverter::stepInfo(step)).toUtf8()));
    EXPECT_EQ(lines(r.out).size(), 3) << "a step ran: " << r.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(db->path() + "~"));
}

struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* mentions;
};

void PrintTo(const UsageCase& row, std::ostream* os) { *os << row.name; }

class CommandLineUsageTest : public CommandLineTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CommandLineUsageTest, WrongCommandLineExitsWithUsageErrorBeforeAnythingRuns)
{
    const ProcessRun r = run(GetParam().arguments);
    EXPECT_EQ(r.exitCode, kExitUsage);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(GetParam().mentions)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("recodex --help")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(program.settingsPath())) << "start-up ran";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUsageTest,
    ::testing::Values(UsageCase{"NoCommand", {"--keep-nulls"}, "missing command"},
                      UsageCase{"UnknownCommand", {"frobnicate", "x.fdb"}, "unknown command"},
                      UsageCase{"NoDatabase", {"convert"}, "DATABASE"},
                      UsageCase{"TwoDatabases", {"convert", "a.fdb", "b.fdb"}, "one DATABASE"},
                      UsageCase{"StepOutOfRange", {"convert", "--steps", "6", "x.fdb"}, "unknown step \"6\""},
                      UsageCase{"EmptyStepItem", {"convert", "--steps", "1,,2", "x.fdb"}, "empty item"},
                      UsageCase{"UnknownOption", {"convert", "--bogus", "x.fdb"}, "bogus"},
                      UsageCase{"StepsWithoutList", {"convert", "x.fdb", "--steps"}, "steps"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CommandLineTest, HelpAndVersionPrintAndStartNothing)
{
    const ProcessRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, kExitOk);
    EXPECT_EQ(version.out, QByteArray("recodex ") + build::kVersion + "\n");
    const ProcessRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, kExitOk);
    EXPECT_TRUE(help.out.startsWith("Usage: recodex\n")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("recodex convert [--steps LIST] [--keep-nulls] DATABASE"));
    EXPECT_FALSE(QFile::exists(program.settingsPath()));
}

TEST(StepListTest, ParsesNumbersAndAutoAndRejectsTheRest)
{
    struct Row {
        const char* text;
        std::optional<std::vector<Step>> expected;
    };
    const Row rows[] = {
        {"auto", std::vector<Step>{Step::Auto}},
        {"AUTO", std::vector<Step>{Step::Auto}},
        {"3", std::vector<Step>{Step::Utf8}},
        {"1,3,5", std::vector<Step>{Step::PreConvert, Step::Utf8, Step::Restore}},
        {" 2 , 4 ", std::vector<Step>{Step::Backup, Step::Clean}},
        {"5,1", std::vector<Step>{Step::Restore, Step::PreConvert}},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"6", std::nullopt},
        {"12", std::nullopt},
        {"+1", std::nullopt},
        {"1,", std::nullopt},
        {"1;2", std::nullopt},
        {"auto,1", std::nullopt},
    };
    for (const Row& row : rows) {
        QString error;
        EXPECT_EQ(parseStepList(row.text, &error), row.expected) << row.text;
        EXPECT_EQ(error.isEmpty(), row.expected.has_value()) << row.text;
    }
}

} // namespace
} // namespace recodex
