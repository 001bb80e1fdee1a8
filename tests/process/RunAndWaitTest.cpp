// RunAndWait with real programs: what a caller can learn from the outcome, how
// arguments reach the program, that output on both streams cannot block it,
// and how the wait behaves towards the application's event loop.
#include "process/KelvoraTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <ostream>
#include <sys/types.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

using namespace recodex;

namespace {

// One application object for the whole test program, created on first use:
// the wait needs an event loop.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "process_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class RunAndWaitFixture : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "these cases start POSIX programs";
#endif
        for (const char* program : {"/bin/sh", "/bin/true", "/bin/sleep", "/usr/bin/printf"}) {
            if (!QFileInfo(program).isExecutable())
                GTEST_SKIP() << program << " is missing";
        }
        application();
    }

    static bool isAlive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }
    static void stop(qint64 pid)
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
};

struct OutcomeRow {
    const char* name;
    QString program;
    QString parameters;
    bool runAsAdministrator;
    int exitCode;
    bool crashed;
    QByteArray standardOutput;
    QByteArray standardError;
};

void PrintTo(const OutcomeRow& row, std::ostream* os)
{
    *os << row.name;
}

class RunAndWaitOutcome : public RunAndWaitFixture, public testing::WithParamInterface<OutcomeRow> {};

TEST_P(RunAndWaitOutcome, ReportsWhatTheProgramDid)
{
    const OutcomeRow& row = GetParam();
    RunOutcome outcome;
    RunAndWait(nullptr, row.program, row.parameters, row.runAsAdministrator, true, &outcome);
    EXPECT_TRUE(outcome.started) << outcome.errorText.toStdString();
    EXPECT_TRUE(outcome.finished);
    EXPECT_GT(outcome.processId, 0);
    EXPECT_EQ(outcome.crashed, row.crashed);
    if (!row.crashed) {
        EXPECT_EQ(outcome.exitCode, row.exitCode);
    }
    EXPECT_EQ(outcome.standardOutput, row.standardOutput);
    EXPECT_EQ(outcome.standardError, row.standardError);
}

INSTANTIATE_TEST_SUITE_P(Programs, RunAndWaitOutcome, testing::Values(
    OutcomeRow{"true_exits_zero", "/bin/true", "", false, 0, false, "", ""},
    OutcomeRow{"exit_code_is_reported", "/bin/sh", R"(-c "exit 7")", false, 7, false, "", ""},
    // sh without arguments reads commands from standard input, which must be
    // empty: with a terminal or an open pipe it would wait for ever.
    OutcomeRow{"empty_parameters_start_without_arguments", "/bin/sh", "", false, 0, false, "", ""},
    OutcomeRow{"streams_are_kept_apart", "/bin/sh", R"(-c "echo out; echo err >&2; exit 3")", false,
               3, false, "out\n", "err\n"},
    OutcomeRow{"quoted_arguments_arrive_whole_and_no_shell_interprets_them", "/usr/bin/printf",
               R"("[%s]\n" "C:\my dir\a b.fdb" $HOME ; | `id` > "x\"y" *)", false, 0, false,
               "[C:\\my dir\\a b.fdb]\n[$HOME]\n[;]\n[|]\n[`id`]\n[>]\n[x\"y]\n[*]\n", ""},
    // Its own session (session id = its pid) means no controlling terminal.
    OutcomeRow{"own_session_and_empty_input", "/bin/sh",
               R"(-c "if [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ]; then echo own-session; fi; cat; echo end")",
               false, 0, false, "own-session\nend\n", ""},
    OutcomeRow{"killed_by_a_signal_is_a_crash", "/bin/sh", R"(-c "kill -9 $$")", false, -1, true, "", ""},
    OutcomeRow{"run_as_administrator_runs_the_program_unchanged", "/bin/sh", R"(-c "echo ok")", true,
               0, false, "ok\n", ""}),
    [](const testing::TestParamInfo<OutcomeRow>& row) { return std::string(row.param.name); });

TEST_F(RunAndWaitFixture, ProgramThatCannotStartReturnsAtOnce)
{
    for (const QString program : {"/nonexistent/dir/gbak", "no-such-program-recodex", ""}) {
        for (bool wait : {true, false}) {
            RunOutcome outcome;
            RunAndWait(nullptr, program, "-z", false, wait, &outcome);
            EXPECT_FALSE(outcome.started) << program.toStdString();
            EXPECT_FALSE(outcome.finished) << program.toStdString();
            EXPECT_FALSE(outcome.errorText.isEmpty()) << program.toStdString();
        }
        RunAndWait(nullptr, program, "", false, true); // no outcome asked: nothing to see, no throw
    }
}

TEST_F(RunAndWaitFixture, WithoutWaitReturnsWhileTheProgramRuns)
{
    RunOutcome outcome;
    RunAndWait(nullptr, "/bin/sleep", "30", false, false, &outcome);
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(isAlive(outcome.processId));
    stop(outcome.processId);
}

// Megabytes on both streams, stdout first: a runner that read one pipe only
// after the program ended, or only one of them, would deadlock here.
TEST_F(RunAndWaitFixture, LargeOutputOnBothStreamsDoesNotBlock)
{
    const int size = 4 * 1024 * 1024;
    RunOutcome outcome;
    RunAndWait(nullptr, "/bin/sh",
               QStringLiteral(R"(-c "head -c %1 /dev/zero | tr '\0' o; head -c %1 /dev/zero | tr '\0' e >&2")")
                   .arg(size),
               false, true, &outcome);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, QByteArray(size, 'o'));
    EXPECT_EQ(outcome.standardError, QByteArray(size, 'e'));

    // Without an outcome nobody reads the output; it must not block either.
    RunAndWait(nullptr, "/bin/sh", QStringLiteral(R"(-c "head -c %1 /dev/zero; head -c %1 /dev/zero >&2")").arg(size),
               false, true);
}

TEST_F(RunAndWaitFixture, PendingEventsRunEvenWhenTheProgramEndsAtOnce)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    RunAndWait(nullptr, "/bin/true", "", false, true);
    EXPECT_TRUE(fired);
}

// The wait must keep timers (repaints, input) going and must sleep, not spin:
// the process's own CPU time over a two-second wait stays a small fraction.
TEST_F(RunAndWaitFixture, WaitKeepsEventsFlowingWithoutSpinning)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);

    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpuBefore = std::clock();
    RunOutcome outcome;
    RunAndWait(nullptr, "/bin/sleep", "2", false, true, &outcome);
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const double wallSeconds = double(wall.elapsed()) / 1000.0;

    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_GE(wallSeconds, 1.9) << "returned before the program ended";
    EXPECT_GE(ticks, 5) << "timers did not run during the wait";
    EXPECT_LT(cpuSeconds / wallSeconds, 0.2) << "cpu " << cpuSeconds << " s over " << wallSeconds << " s";
}

// A quit request (the main window closed) ends the wait at once and leaves
// the program running; a wait begun after the request does not block either.
TEST_F(RunAndWaitFixture, QuitRequestEndsTheWaitAndLeavesTheProgramRunning)
{
    RunOutcome during;
    RunOutcome after;
    bool laterEventsRan = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        RunAndWait(nullptr, "/bin/sleep", "30", false, true, &during);
        RunAndWait(nullptr, "/bin/sleep", "30", false, true, &after);
        laterEventsRan = true;
    });
    QElapsedTimer wall;
    wall.start();
    QCoreApplication::exec();

    EXPECT_TRUE(laterEventsRan);
    EXPECT_LT(wall.elapsed(), 20000) << "the wait ignored the quit request";
    for (const RunOutcome* outcome : {&during, &after}) {
        EXPECT_TRUE(outcome->started);
        EXPECT_FALSE(outcome->finished);
        EXPECT_TRUE(isAlive(outcome->processId)) << "the program was stopped";
        stop(outcome->processId);
    }
}

// Variables reach the program on top of the inherited environment, whatever
// characters their values hold, and never through its arguments.
TEST_F(RunAndWaitFixture, EnvironmentVariablesReachTheProgramOnTopOfTheInheritedOnes)
{
    qputenv("RECODEX_TEST_INHERITED", "kept");
    qputenv("RECODEX_TEST_REPLACED", "old");
    RunOptions options;
    options.environment = {{"RECODEX_TEST_SECRET", R"(pa ss "w'rd" $HOME;)"},
                           {"RECODEX_TEST_REPLACED", "new"},
                           {"RECODEX_TEST_EMPTY", ""}};
    RunOutcome outcome;
    RunAndWait(nullptr, "/bin/sh",
               R"(-c "printf '[%s]' \"$RECODEX_TEST_SECRET\" \"$RECODEX_TEST_INHERITED\" \"$RECODEX_TEST_REPLACED\" \"${RECODEX_TEST_EMPTY-unset}\"; cat /proc/$$/cmdline")",
               false, true, &outcome, options);
    qunsetenv("RECODEX_TEST_INHERITED");
    qunsetenv("RECODEX_TEST_REPLACED");
    ASSERT_TRUE(outcome.finished);
    const QByteArray values = R"([pa ss "w'rd" $HOME;][kept][new][])";
    EXPECT_TRUE(outcome.standardOutput.startsWith(values)) << outcome.standardOutput.toStdString();
    EXPECT_FALSE(outcome.standardOutput.mid(values.size()).contains("w'rd")) << "the value is on the command line";
}

// Output reaches the callback while the program still runs, in the order of
// each stream, and the outcome still holds all of it.
TEST_F(RunAndWaitFixture, OutputArrivesWhileTheProgramRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath("ended");
    QByteArray seenOut, seenErr;
    bool firstLineBeforeTheEnd = false;
    RunOptions options;
    options.onOutput = [&](const QByteArray& chunk, bool fromError) {
        (fromError ? seenErr : seenOut) += chunk;
        if (seenOut.startsWith("first\n") && !QFile::exists(marker))
            firstLineBeforeTheEnd = true;
    };
    RunOutcome outcome;
    RunAndWait(nullptr, "/bin/sh",
               QStringLiteral(R"(-c "echo first; echo oops >&2; sleep 1; echo second; touch '%1'")").arg(marker),
               false, true, &outcome, options);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(firstLineBeforeTheEnd) << "output was held back until the end";
    EXPECT_EQ(seenOut, "first\nsecond\n");
    EXPECT_EQ(seenErr, "oops\n");
    EXPECT_EQ(outcome.standardOutput, seenOut);
    EXPECT_EQ(outcome.standardError, seenErr);

    // Without an outcome the callback alone sees the output.
    seenOut.clear();
    seenErr.clear();
    RunAndWait(nullptr, "/bin/sh", R"(-c "echo only")", false, true, nullptr, options);
    EXPECT_EQ(seenOut, "only\n");
}

// With waitThroughQuit a quit request does not leave the program running
// unwaited: the call returns after its end, during the wait and after it.
TEST_F(RunAndWaitFixture, WaitThroughQuitReturnsOnlyAfterTheProgramEnded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RunOptions options;
    options.waitThroughQuit = true;
    RunOutcome during, after;
    QByteArray output;
    options.onOutput = [&](const QByteArray& chunk, bool) { output += chunk; };
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        RunAndWait(nullptr, "/bin/sh",
                   QStringLiteral(R"(-c "sleep 1; echo done; touch '%1'")").arg(dir.filePath("one")), false, true,
                   &during, options);
        RunAndWait(nullptr, "/bin/sh", QStringLiteral(R"(-c "sleep 0.3; touch '%1'")").arg(dir.filePath("two")),
                   false, true, &after, options);
    });
    QCoreApplication::exec();

    for (const RunOutcome* outcome : {&during, &after}) {
        EXPECT_TRUE(outcome->quitRequested);
        EXPECT_TRUE(outcome->finished);
        EXPECT_EQ(outcome->exitCode, 0);
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("one")));
    EXPECT_TRUE(QFile::exists(dir.filePath("two")));
    EXPECT_EQ(output, "done\n") << "output read by the blocking wait was lost";
    EXPECT_EQ(during.standardOutput, "done\n");

    // No quit request: nothing reported.
    RunOutcome plain;
    RunAndWait(nullptr, "/bin/true", "", false, true, &plain, options);
    EXPECT_FALSE(plain.quitRequested);
}

// A descriptor of this process (the client library's open database, with its
// lock) must not live on in a started program, which would hold the lock for
// as long as it runs.
TEST_F(RunAndWaitFixture, ProgramInheritsNoDescriptorOfThisProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString held = dir.filePath("held.fdb");
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CREAT, 0600); // no O_CLOEXEC
    ASSERT_GE(fd, 0);
    for (bool wait : {true, false}) {
        const QString seen = dir.filePath(wait ? "seen-waited" : "seen-detached");
        RunOutcome outcome;
        RunAndWait(nullptr, "/bin/sh",
                   QStringLiteral(R"(-c "for f in /proc/$$/fd/*; do readlink $f; done > '%1.tmp'; mv '%1.tmp' '%1'")")
                       .arg(seen),
                   false, wait, &outcome);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(seen) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QFile list(seen);
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << seen.toStdString();
        EXPECT_FALSE(list.readAll().contains("held.fdb")) << (wait ? "waited" : "detached");
    }
    ::close(fd);
}

} // namespace
