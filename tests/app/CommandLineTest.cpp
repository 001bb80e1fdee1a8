// The command line as a user runs it: the program is copied into a temporary
// program directory (so that settings.ini and fb/ are the test's own) and run
// as a process; its output is compared line by line. Also the step list.
#include "app/CommandLine.h"
#include "pipeline/BuildConfig.h"
#include "CopiedProgram.h"
#include "pipeline/ProgramDirFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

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
        ASSERT_FALSE(built.isEmpty()) << "the program is not built";
        executable = program.cur() + "recodex";
        ASSERT_TRUE(QFile::copy(built, executable));
        builtFb = QFileInfo(built).path() + "/fb/";
    }

    // fb/ as the build lays it out: the client library link and a copy of
    // the empty main.fdb that the build created. Call it through
    // ASSERT_NO_FATAL_FAILURE; it skips only without a client library.
    void addBuiltFb()
    {
        if (!testing::ProgramDirFixture::clientLibraryInstalled())
            GTEST_SKIP() << "no installed client library at " << testing::kInstalledClient;
        ASSERT_TRUE(QFile::exists(builtFb + "main.fdb") && QFile::exists(builtFb + "libfbclient.so"))
            << "the build has not laid out " << builtFb.toStdString();
        QDir().mkpath(program.cur() + "fb");
        ASSERT_TRUE(QFile::link(QFileInfo(builtFb + "libfbclient.so").symLinkTarget(),
                                program.fbPath("libfbclient.so")));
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
    ASSERT_NO_FATAL_FAILURE(addBuiltFb());
    if (IsSkipped())
        return;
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
