// RunAndWait with real programs: what a caller can learn from the outcome, how
// arguments reach the program, that output on both streams cannot block it,
// and how the wait behaves towards the application's event loop. The cases
// start the stand-in program (StandIn.cpp), so that they hold on every
// platform; on Windows a call whose output is read starts it through
// CreateProcess with pipes, and one whose output nobody reads (no outcome,
// or elevation asked) through the shell's ShellExecuteExW, so most cases run
// both ways there. The POSIX cases at the end use the system's own shell.
#include "process/RunAndWait.h"

#include "process/WindowsArguments.h"
#include "support/ProcessProbe.h"
#include "process/StopRequest.h"
#include "process/StopSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ostream>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

using namespace recodex;
using recodex::testing::cpuSeconds;
using recodex::testing::isAlive;
using recodex::testing::standInProgram;
using recodex::testing::waitForFile;
using recodex::testing::waitUntilGone;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

class RunAndWaitFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        recodex::testing::ensureApplication();
        ASSERT_TRUE(QFileInfo(standInProgram()).isExecutable()) << standInProgram().toStdString();
        ASSERT_TRUE(dir.isValid());
    }
    QString file(const QString& name) const { return QDir::toNativeSeparators(dir.filePath(name)); }
    // A parameter text item that names `path`, quoted as needed.
    static QString item(const QString& command, const QString& value)
    {
        return quoteWindowsArgument(command + u':' + value);
    }

    QTemporaryDir dir;
};

struct OutcomeRow {
    const char* name;
    QString parameters;
    int exitCode;
    bool crashed;
    QByteArray standardOutput;
    QByteArray standardError;
};

void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }

class RunAndWaitOutcome : public RunAndWaitFixture, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(RunAndWaitOutcome, ReportsWhatTheProgramDid)
{
    const OutcomeRow& row = GetParam();
    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), row.parameters, false, true, &outcome);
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

INSTANTIATE_TEST_SUITE_P(
    Programs, RunAndWaitOutcome,
    ::testing::Values(
        OutcomeRow{.name = "empty_parameters_start_without_arguments",
                   .parameters = "",
                   .exitCode = 0,
                   .crashed = false,
                   .standardOutput = "",
                   .standardError = ""},
        OutcomeRow{.name = "exit_code_is_reported",
                   .parameters = "exit:7",
                   .exitCode = 7,
                   .crashed = false,
                   .standardOutput = "",
                   .standardError = ""},
        OutcomeRow{.name = "streams_are_kept_apart",
                   .parameters = "out:out err:err exit:3",
                   .exitCode = 3,
                   .crashed = false,
                   .standardOutput = "out\n",
                   .standardError = "err\n"},
        OutcomeRow{
            .name = "quoted_arguments_arrive_whole_and_no_shell_interprets_them",
            .parameters = R"(args "C:\my dir\a b.fdb" $HOME ; | `id` > "x\"y" * %PATH% ^& "" 'q r')",
            .exitCode = 0,
            .crashed = false,
            .standardOutput =
                "[C:\\my dir\\a b.fdb]\n[$HOME]\n[;]\n[|]\n[`id`]\n[>]\n[x\"y]\n[*]\n[%PATH%]\n[^&]\n[]\n['q]\n[r']\n",
            .standardError = ""},
        OutcomeRow{.name = "non_ascii_arguments_arrive_whole",
                   .parameters = QString::fromUtf8("args Bäckerei \"Жи вут\" 日本.fdb"),
                   .exitCode = 0,
                   .crashed = false,
                   .standardOutput =
                       "[B\xC3\xA4"
                       "ckerei]\n[\xD0\x96\xD0\xB8 \xD0\xB2\xD1\x83\xD1\x82]\n[\xE6\x97\xA5\xE6\x9C\xAC.fdb]\n",
                   .standardError = ""},
        // With a terminal or an open pipe as input, a program reading it would
        // wait for ever.
        OutcomeRow{.name = "input_is_empty",
                   .parameters = "stdin out:end",
                   .exitCode = 0,
                   .crashed = false,
                   .standardOutput = "end\n",
                   .standardError = ""},
        OutcomeRow{.name = "a_crash_is_reported_as_one",
                   .parameters = "out:before crash",
                   .exitCode = -1,
                   .crashed = true,
                   .standardOutput = "before\n",
                   .standardError = ""}),
    [](const ::testing::TestParamInfo<OutcomeRow>& row) { return std::string(row.param.name); });

// Parameter texts made by quoting awkward arguments come back whole as the
// program's own runtime splits its command line: on Windows the C runtime
// of the program, not this code, does the split.
TEST_F(RunAndWaitFixture, QuotedArgumentsArriveAsTheProgramSplitsThem)
{
    const QStringList awkward = {
        "plain",
        "",
        "two words",
        "tab\there",
        R"(C:\Program Files\Firebird\)",
        R"(ends in two\\)",
        R"(say "hi")",
        R"(\"already escaped\")",
        R"(\\"")",
        R"(""")",
        R"(O'Brien "the" DBA)",
        QString::fromUtf8("D:\\Daten\\Bäckerei – Ω.fdb"),
        R"(\)",
        " ",
        "-user",
        "SYSDBA",
    };
    QStringList quoted{"args"};
    QByteArray expected;
    for (const QString& argument : awkward) {
        quoted << quoteWindowsArgument(argument);
        expected += '[' + argument.toUtf8() + "]\n";
    }
    const QString parameters = quoted.join(u' ');
    ASSERT_EQ(splitWindowsCommandLine(parameters).mid(1), awkward);
    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), parameters, false, true, &outcome);
    ASSERT_TRUE(outcome.finished) << outcome.errorText.toStdString();
    EXPECT_EQ(outcome.standardOutput, expected);
}

// The program's own path may hold blanks, whichever way it is started.
TEST_F(RunAndWaitFixture, ProgramInAFolderWithBlanksStarts)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("Firebird 2_5 (x86)/bin"));
    const QString name = QFileInfo(standInProgram()).fileName().replace("process_stand_in", "stand in");
    const QString copy = file("Firebird 2_5 (x86)/bin/" + name);
    ASSERT_TRUE(QFile::copy(standInProgram(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::permissions(standInProgram())));

    RunOutcome outcome;
    RunAndWait(nullptr, copy, "out:read exit:4", false, true, &outcome);
    EXPECT_TRUE(outcome.finished) << outcome.errorText.toStdString();
    EXPECT_EQ(outcome.exitCode, 4);
    EXPECT_EQ(outcome.standardOutput, "read\n");

    const QString record = file("no outcome.txt");
    RunAndWait(nullptr, copy, item("record", record) + " args a \"b c\"", false, true);
    EXPECT_EQ(fileBytes(record), "[a]\n[b c]\n") << "no outcome asked: the call returns after the program ended";
}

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
    const QString release = file("release");
    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), item("wait-for", release), false, false, &outcome);
    EXPECT_TRUE(outcome.started) << outcome.errorText.toStdString();
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(isAlive(outcome.processId));
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_TRUE(waitUntilGone(outcome.processId));
}

// Megabytes on both streams, stdout first: a runner that read one pipe only
// after the program ended, or only one of them, would deadlock here.
TEST_F(RunAndWaitFixture, LargeOutputOnBothStreamsDoesNotBlock)
{
    const int size = 4 * 1024 * 1024;
    const QString fill = QStringLiteral("fill-out:%1 fill-err:%1").arg(size);
    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), fill, false, true, &outcome);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, QByteArray(size, 'o'));
    EXPECT_EQ(outcome.standardError, QByteArray(size, 'e'));

    // Without an outcome nobody reads the output; it must not block either.
    RunAndWait(nullptr, standInProgram(), fill, false, true);
}

TEST_F(RunAndWaitFixture, PendingEventsRunEvenWhenTheProgramEndsAtOnce)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    RunAndWait(nullptr, standInProgram(), "", false, true);
    EXPECT_TRUE(fired);
}

// The wait must keep timers (repaints, input) going and must sleep, not spin:
// the process's own CPU time over a two-second wait stays a small fraction.
TEST_F(RunAndWaitFixture, WaitKeepsEventsFlowingWithoutSpinning)
{
    for (const bool readOutput : {true, false}) {
        SCOPED_TRACE(readOutput ? "output read" : "output not read");
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);

        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = cpuSeconds();
        RunOutcome outcome;
        RunAndWait(nullptr, standInProgram(), "sleep:2000", false, true, readOutput ? &outcome : nullptr);
        const double cpu = cpuSeconds() - cpuBefore;
        const double wallSeconds = double(wall.elapsed()) / 1000.0;

        if (readOutput) {
            EXPECT_TRUE(outcome.finished);
            EXPECT_EQ(outcome.exitCode, 0);
        }
        EXPECT_GE(wallSeconds, 1.9) << "returned before the program ended";
        EXPECT_GE(ticks, 5) << "timers did not run during the wait";
        EXPECT_LT(cpu / wallSeconds, 0.2) << "cpu " << cpu << " s over " << wallSeconds << " s";
    }
}

// A quit request (the main window closed) ends the wait at once and leaves
// the program running; a wait begun after the request does not block either.
TEST_F(RunAndWaitFixture, QuitRequestEndsTheWaitAndLeavesTheProgramRunning)
{
    const QString parameters = item("wait-for", file("release"));
    RunOutcome during;
    RunOutcome after;
    bool laterEventsRan = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        RunAndWait(nullptr, standInProgram(), parameters, false, true, &during);
        RunAndWait(nullptr, standInProgram(), parameters, false, true, &after);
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
    }
    QFile(file("release")).open(QIODevice::WriteOnly);
    for (const RunOutcome* outcome : {&during, &after})
        EXPECT_TRUE(waitUntilGone(outcome->processId));
}

// Variables reach the program on top of the inherited environment, whatever
// characters their values hold, and never through its arguments; this
// process's own environment is as it was afterwards.
TEST_F(RunAndWaitFixture, EnvironmentVariablesReachTheProgramOnTopOfTheInheritedOnes)
{
    qputenv("RECODEX_TEST_INHERITED", "kept");
    qputenv("RECODEX_TEST_REPLACED", "old");
    RunOptions options;
    options.environment = {{"RECODEX_TEST_SECRET", R"(pa ss "w'rd" $HOME; %PATH%)"},
                           {"RECODEX_TEST_REPLACED", "new"},
                           {"RECODEX_TEST_EMPTY", ""}};
    const QString shown = "env:RECODEX_TEST_SECRET env:RECODEX_TEST_INHERITED env:RECODEX_TEST_REPLACED "
                          "env:RECODEX_TEST_EMPTY cmdline";
    const QByteArray values = R"([pa ss "w'rd" $HOME; %PATH%][kept][new][])";

    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), shown, false, true, &outcome, options);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.standardOutput.startsWith(values)) << outcome.standardOutput.toStdString();
    EXPECT_FALSE(outcome.standardOutput.mid(values.size()).contains("w'rd")) << "the value is on the command line";

    // Nobody reads the output: on Windows the shell starts it, with the
    // variables set in this process for the moment of the start.
    const QString record = file("environment.txt");
    RunAndWait(nullptr, standInProgram(), item("record", record) + u' ' + shown, false, true, nullptr, options);
    EXPECT_TRUE(fileBytes(record).startsWith(values)) << fileBytes(record).toStdString();

    EXPECT_EQ(qgetenv("RECODEX_TEST_REPLACED"), "old");
    EXPECT_FALSE(qEnvironmentVariableIsSet("RECODEX_TEST_SECRET"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("RECODEX_TEST_EMPTY"));
    qunsetenv("RECODEX_TEST_INHERITED");
    qunsetenv("RECODEX_TEST_REPLACED");
}

// Output reaches the callback while the program still runs, in the order of
// each stream, and the outcome still holds all of it: the program goes on
// only once the callback has seen its first line.
TEST_F(RunAndWaitFixture, OutputArrivesWhileTheProgramRuns)
{
    const QString seenFirst = file("seen-first");
    QByteArray seenOut, seenErr;
    RunOptions options;
    options.onOutput = [&](const QByteArray& chunk, bool fromError) {
        (fromError ? seenErr : seenOut) += chunk;
        if (seenOut.startsWith("first\n"))
            QFile(seenFirst).open(QIODevice::WriteOnly);
    };
    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), "out:first err:oops " + item("wait-for", seenFirst) + " out:second", false,
               true, &outcome, options);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(seenOut, "first\nsecond\n");
    EXPECT_EQ(seenErr, "oops\n");
    EXPECT_EQ(outcome.standardOutput, seenOut);
    EXPECT_EQ(outcome.standardError, seenErr);

    // Without an outcome the callback alone sees the output.
    seenOut.clear();
    seenErr.clear();
    RunAndWait(nullptr, standInProgram(), "out:only", false, true, nullptr, options);
    EXPECT_EQ(seenOut, "only\n");
}

// With waitThroughQuit a quit request does not leave the program running
// unwaited: the call returns after its end, during the wait and after it.
TEST_F(RunAndWaitFixture, WaitThroughQuitReturnsOnlyAfterTheProgramEnded)
{
    RunOptions options;
    options.waitThroughQuit = true;
    RunOutcome during, after;
    QByteArray output;
    options.onOutput = [&](const QByteArray& chunk, bool) { output += chunk; };
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        RunAndWait(nullptr, standInProgram(), "sleep:1000 out:done " + item("touch", file("one")), false, true, &during,
                   options);
        RunAndWait(nullptr, standInProgram(), "sleep:300 " + item("touch", file("two")), false, true, &after, options);
    });
    QCoreApplication::exec();

    for (const RunOutcome* outcome : {&during, &after}) {
        EXPECT_TRUE(outcome->quitRequested);
        EXPECT_TRUE(outcome->finished);
        EXPECT_EQ(outcome->exitCode, 0);
    }
    EXPECT_TRUE(QFile::exists(file("one")));
    EXPECT_TRUE(QFile::exists(file("two")));
    EXPECT_EQ(output, "done\n") << "output read by the blocking wait was lost";
    EXPECT_EQ(during.standardOutput, "done\n");

    // No quit request: nothing reported.
    RunOutcome plain;
    RunAndWait(nullptr, standInProgram(), "", false, true, &plain, options);
    EXPECT_FALSE(plain.quitRequested);
}

// Closing the last window posts its quit request rather than sending it. One
// posted while the wait takes its first look at pending events (the window
// closed just as the program started) still ends the wait: the nested loop
// that follows would otherwise drop it, and the application, its window gone,
// would never quit.
TEST_F(RunAndWaitFixture, QuitPostedAsTheWaitBeginsIsNotLost)
{
    RunOptions options;
    options.waitThroughQuit = true;
    RunOutcome outcome;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0,
                           [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); });
        RunAndWait(nullptr, standInProgram(), "sleep:300", false, true, &outcome, options);
        // A lost request would leave the exec() below waiting for ever.
        if (!outcome.quitRequested)
            QCoreApplication::exit(1);
    });
    QCoreApplication::exec();
    EXPECT_TRUE(outcome.quitRequested) << "the quit request was lost";
    EXPECT_TRUE(outcome.finished);
}

// A stop request (Ctrl+C, a signal, the console closed) while a program is
// waited for ends the program, and the outcome names the request; a request
// made before the wait began ends the program as soon as it has started. On
// Windows both the CreateProcess start and the shell's start are ended.
TEST_F(RunAndWaitFixture, StopRequestEndsTheWaitedForProgram)
{
    struct Forget {
        ~Forget() { ResetStopRequest(); }
    } forget;
    const QString started = file("started");
    const QString parameters = item("touch", started) + u' ' + item("wait-for", file("release"));
    for (const bool shellStart : {false, true}) {
        SCOPED_TRACE(shellStart ? "elevated start" : "start with pipes");
        ResetStopRequest();
        QFile::remove(started);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QFile::exists(started)) {
                poll.stop();
                RequestStop(kSignalInterrupt);
            }
        });
        poll.start(20);
        QElapsedTimer wall;
        wall.start();
        RunOutcome during;
        RunAndWait(nullptr, standInProgram(), parameters, shellStart, true, &during);
        poll.stop();
        EXPECT_LT(wall.elapsed(), 20000) << "the wait ignored the stop request";
        ASSERT_TRUE(during.started) << during.errorText.toStdString();
        EXPECT_TRUE(during.finished);
        EXPECT_EQ(during.stopSignal, kSignalInterrupt);
        EXPECT_TRUE(waitUntilGone(during.processId));

        // The request stands: the next program is ended at once.
        RunOutcome after;
        RunAndWait(nullptr, standInProgram(), parameters, shellStart, true, &after);
        EXPECT_TRUE(after.finished);
        EXPECT_EQ(after.stopSignal, kSignalInterrupt);
        EXPECT_TRUE(waitUntilGone(after.processId));
    }

    // Without a request nothing is reported.
    ResetStopRequest();
    RunOutcome plain;
    RunAndWait(nullptr, standInProgram(), "", false, true, &plain);
    EXPECT_EQ(plain.stopSignal, 0);
}

// A waited-for program does not outlive the program waiting for it, however
// that one ends (POSIX: the parent-death signal; Windows: the job that ends
// its programs with it), so no tool goes on working on a database unwatched.
TEST_F(RunAndWaitFixture, WaitedForProgramEndsWithTheProgramThatWaits)
{
    const QString pidFile = file("stand-in.pid");
    QProcess parent;
    parent.start(recodex::testing::testProgram("process_waiting_parent"), {standInProgram(), pidFile});
    ASSERT_TRUE(parent.waitForFinished(60000)) << parent.errorString().toStdString();
    ASSERT_EQ(parent.exitCode(), 3) << "the stand-in did not start, or ended by itself";
    bool ok = false;
    const qint64 pid = fileBytes(pidFile).toLongLong(&ok);
    ASSERT_TRUE(ok) << fileBytes(pidFile).toStdString();
    EXPECT_TRUE(waitUntilGone(pid)) << "the stand-in outlived the program that waited for it";
}

// A descriptor or handle of this process that a child could inherit (the
// client library's open database, with its lock) must not live on in a
// started program, which would hold it for as long as it runs.
TEST_F(RunAndWaitFixture, ProgramInheritsNoHandleOfThisProcess)
{
    const QString held = file("held.fdb");
#ifdef Q_OS_WIN
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(held.utf16()), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const QString number = QString::number(reinterpret_cast<quintptr>(handle));
#else
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CREAT, 0600); // no O_CLOEXEC
    ASSERT_GE(fd, 0);
    const QString number = QString::number(fd);
#endif
    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), "handle:" + number, false, true, &outcome);
    EXPECT_EQ(outcome.standardOutput, "[closed]");
    const QString record = file("detached.txt");
    RunAndWait(nullptr, standInProgram(), item("record", record) + " handle:" + number, false, false, &outcome);
    ASSERT_TRUE(waitUntilGone(outcome.processId));
    EXPECT_EQ(fileBytes(record), "[closed]") << "started without waiting";
#ifdef Q_OS_WIN
    ::CloseHandle(handle);
#else
    ::close(fd);
#endif
}

#ifdef Q_OS_WIN

// 259 is Windows' STILL_ACTIVE, what an exit-code poll reads while the
// program runs; a program that ends with it has ended all the same.
TEST_F(RunAndWaitFixture, ExitCode259IsAnEndNotARunningProgram)
{
    for (const bool elevated : {false, true}) {
        RunOutcome outcome;
        RunAndWait(nullptr, standInProgram(), "exit:259", elevated, true, &outcome);
        EXPECT_TRUE(outcome.finished) << (elevated ? "shell start" : "CreateProcess start");
        EXPECT_EQ(outcome.exitCode, 259);
    }
}

// Elevation goes through the shell's "runas" verb, which gives no pipes: the
// exit code comes back, the output stays the program's own.
TEST_F(RunAndWaitFixture, RunAsAdministratorStartsThroughTheShell)
{
    const QString record = file("elevated.txt");
    RunOutcome outcome;
    RunAndWait(nullptr, standInProgram(), item("record", record) + " out:x args \"a b\" c", true, true, &outcome);
    ASSERT_TRUE(outcome.started) << outcome.errorText.toStdString();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_GT(outcome.processId, 0);
    EXPECT_TRUE(outcome.standardOutput.isEmpty());
    EXPECT_EQ(fileBytes(record), "x\n[a b]\n[c]\n");
}

#else

// sh is the POSIX stand-in for what the system itself provides: no terminal
// (its own session), and the run-as-administrator flag changes nothing.
TEST_F(RunAndWaitFixture, PosixProgramsRunInTheirOwnSessionWithoutElevation)
{
    for (const char* program : {"/bin/sh"})
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << program << " is missing";
    struct Row {
        const char* name;
        QString parameters;
        bool runAsAdministrator;
        QByteArray standardOutput;
    };
    const Row rows[] = {
        // Its own session (session id = its pid) means no controlling terminal.
        {"own_session_and_empty_input",
         R"(-c "if [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ]; then echo own-session; fi; cat; echo end")", false,
         "own-session\nend\n"},
        {"run_as_administrator_runs_the_program_unchanged", R"(-c "echo ok")", true, "ok\n"},
    };
    for (const Row& row : rows) {
        RunOutcome outcome;
        RunAndWait(nullptr, "/bin/sh", row.parameters, row.runAsAdministrator, true, &outcome);
        EXPECT_TRUE(outcome.finished) << row.name;
        EXPECT_EQ(outcome.exitCode, 0) << row.name;
        EXPECT_EQ(outcome.standardOutput, row.standardOutput) << row.name;
    }
}

// Once the stop signals are handled, no thread takes them through a
// handler: the installing thread and the threads it starts afterwards (the
// Firebird engine's among them) keep them blocked, since a signal that
// interrupts one of the engine's own waits was seen to leave it spinning in
// a later detach. A signal sent to the process still becomes a request, and
// a program started from a blocking thread, waited for or not, starts with
// the signals unblocked, so that it can be ended by them.
TEST_F(RunAndWaitFixture, StopSignalsReachOnlyTheirHandlerAndStartedProgramsGetThemBack)
{
    InstallStopSignals();
    EXPECT_TRUE(StopSignalsBlockedHere());
    bool blockedInLaterThread = false;
    std::thread([&blockedInLaterThread] { blockedInLaterThread = StopSignalsBlockedHere(); }).join();
    EXPECT_TRUE(blockedInLaterThread);

    // SigBlk of /proc/self/status: bit n-1 stands for signal n.
    const auto blockedStopSignals = [](QByteArray status) {
        const int at = status.indexOf("SigBlk:");
        if (at < 0)
            return QStringLiteral("no SigBlk line in: ") + QString::fromUtf8(status);
        bool ok = false;
        const qulonglong mask = status.mid(at + 7).trimmed().split('\n').value(0).toULongLong(&ok, 16);
        if (!ok)
            return QStringLiteral("unreadable SigBlk in: ") + QString::fromUtf8(status);
        QString blocked;
        for (const int signal : {SIGHUP, SIGINT, SIGTERM})
            if (mask & (1ULL << (signal - 1)))
                blocked += QStringLiteral(" %1").arg(signal);
        return blocked;
    };
    RunOutcome waited;
    RunAndWait(nullptr, "/bin/sh", R"(-c "cat /proc/self/status")", false, true, &waited);
    ASSERT_TRUE(waited.finished);
    EXPECT_EQ(blockedStopSignals(waited.standardOutput), QString()) << "waited-for program";

    const QString record = dir.filePath("detached-status");
    RunAndWait(nullptr, "/bin/sh",
               QStringLiteral(R"(-c "cat /proc/self/status > '%1.part' && mv '%1.part' '%1'")").arg(record), false,
               false);
    ASSERT_TRUE(waitForFile(record)) << "the detached program never wrote its status";
    EXPECT_EQ(blockedStopSignals(fileBytes(record)), QString()) << "detached program";

    ::kill(::getpid(), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (StopSignal() == 0 && clock.elapsed() < 20000)
        std::this_thread::yield();
    EXPECT_EQ(StopSignal(), SIGTERM);
    ResetStopRequest();
}

void dropSignal(int) {}

// Each case runs in a fresh process (a death test re-runs the program), since
// the handling is installed once per process: a SIGTERM that arrives at an
// awkward moment still becomes a request, and the process exits with 143 as
// it is made to once the request is seen. Where it got lost the process ends
// with 1 after the wait.
TEST_F(RunAndWaitFixture, StopSignalsArrivingAtAnyMomentBecomeARequest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        void (*send)();
    };
    const Row rows[] = {
        {.name = "before_the_handling_is_installed",
         .send =
             [] {
                 HoldStopSignals();
                 ::kill(::getpid(), SIGTERM);
                 InstallStopSignals();
             }},
        // As a Firebird client's first attach does: its handler is in place
        // before it knows the one it replaced, and handles only what it knows.
        {.name = "while_a_library_handler_that_drops_it_is_in_place",
         .send =
             [] {
                 InstallStopSignals();
                 struct sigaction dropping {};
                 dropping.sa_handler = dropSignal;
                 sigemptyset(&dropping.sa_mask);
                 ::sigaction(SIGTERM, &dropping, nullptr);
                 ::kill(::getpid(), SIGTERM);
             }},
        // A thread started before the handling, with the signals open.
        {.name = "to_a_thread_that_takes_it",
         .send =
             [] {
                 std::atomic<bool> open{false};
                 std::thread taker([&open] {
                     UnblockStopSignals();
                     open = true;
                     while (StopSignal() == 0)
                         std::this_thread::yield();
                 });
                 while (!open)
                     std::this_thread::yield();
                 InstallStopSignals();
                 ::pthread_kill(taker.native_handle(), SIGTERM);
                 taker.join();
             }},
    };
    for (const Row& row : rows) {
        EXPECT_EXIT(
            {
                row.send();
                QElapsedTimer clock;
                clock.start();
                while (StopSignal() == 0 && clock.elapsed() < 20000)
                    std::this_thread::yield();
                std::_Exit(StopSignal() == 0 ? 1 : StopExitStatus(StopSignal()));
            },
            ::testing::ExitedWithCode(128 + SIGTERM), "")
            << row.name;
    }
}

#endif

} // namespace
