// Runs of `recodex convert` cut short, as a power cut or kill -9 cuts them,
// and signals sent to a running step: the built program runs as a process
// with stand-in tools that do their work up to a chosen point and then kill
// the program (or signal it), so every interruption lands at the same place
// each time. Then the program runs again: it must finish the rebuild from the
// complete copy or put the database back, never take an unfinished restore
// for the database, verify against the untouched original, and leave no
// record behind.
#include "support/CopiedProgram.h"
#include "app/CommandLine.h"
#include "support/ProgramDirFixture.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace recodex {
namespace {

using testing::ProcessRun;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Where a stand-in stops: the tool ("gfix", "gbak" of the settings, or
// "fbgbak", the fb folder's restore tool), the option that marks the call,
// and what it does before it stops (a shell fragment; $1.. are the tool's
// arguments).
struct StopPoint {
    const char* tool;
    const char* option;
    const char* work;
};

// gbak -c -v BACKUP DATABASE, then the database made unfinished as a restore
// cut short leaves it: rows there, a foreign key and a trigger missing.
constexpr const char* kPartialRestore =
    R"(/usr/bin/gbak -c "$3" "$4" >/dev/null 2>&1
printf 'ALTER TABLE ORDERS DROP CONSTRAINT FK_ORDERS_CUSTOMER;\nDROP TRIGGER ORDERS_BI;\nCOMMIT;\n' > "$0.sql"
isql-fb -q -i "$0.sql" "$4")";

class InterruptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir().isValid());
        const QString built = testing::builtProgram();
        ASSERT_FALSE(built.isEmpty()) << "the program is not built";
        if (!testing::ProgramDirFixture::clientLibraryInstalled())
            GTEST_SKIP() << "no installed client library at " << testing::kInstalledClient;
        executable = program.cur() + "recodex";
        ASSERT_TRUE(QFile::copy(built, executable));
        const QString builtFb = QFileInfo(built).path() + "/fb/";
        QDir().mkpath(program.cur() + "fb");
        ASSERT_TRUE(
            QFile::link(QFileInfo(builtFb + "libfbclient.so").symLinkTarget(), program.fbPath("libfbclient.so")));
        ASSERT_TRUE(QFile::copy(builtFb + "main.fdb", program.fbPath("main.fdb")));
        toolsDir = program.cur() + "tools/";
        QDir().mkpath(toolsDir);
        for (const char* name : {"gfix", "gbak", "fbgbak"})
            standIn(name, nullptr);

        db = std::make_unique<testing::TestDatabase>(QStringLiteral("ISO8859_1"), QStringLiteral("shop"));
        RECODEX_REQUIRE_DATABASE(*db);
        db->execute({"CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
                     "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER INTEGER, ITEM VARCHAR(40), "
                     "ITEM_UPPER VARCHAR(40), CONSTRAINT FK_ORDERS_CUSTOMER FOREIGN KEY (CUSTOMER) REFERENCES "
                     "CUSTOMERS (ID))",
                     "CREATE TRIGGER ORDERS_BI FOR ORDERS BEFORE INSERT AS BEGIN NEW.ITEM_UPPER = UPPER(NEW.ITEM); END",
                     "INSERT INTO CUSTOMERS VALUES (1, 'Jürgen Müller')",
                     "INSERT INTO CUSTOMERS VALUES (2, 'José García')",
                     "INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (1, 1, 'Bücher')",
                     "INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (2, 2, 'Crème brûlée')"});
        database = db->path();
        program.writeSettings("\xEF\xBB\xBF[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nlibrary=" +
                              QByteArray(testing::kInstalledClient) + "\r\nCharset=ISO8859_1\r\ngbak=" +
                              (toolsDir + "gbak").toUtf8() + "\r\ngfix=" + (toolsDir + "gfix").toUtf8() + "\r\n");
        before = bytesOf(database);
    }

    // The tool's stand-in: it runs the real tool, except the first time it is
    // called with the stop point's option, when it does the point's work and
    // then kills the program with `signal` (its parent, which waits for it)
    // and waits to be ended itself.
    void standIn(const char* name, const StopPoint* point, int signal = SIGKILL)
    {
        const QString real = QString(name) == "gfix" ? "/usr/bin/gfix" : "/usr/bin/gbak";
        QString body = "#!/bin/sh\n";
        if (point) {
            const QString marker = toolsDir + name + ".stopped";
            body += QString(
                        "case \" $* \" in *\" %1 \"*) if [ ! -e '%2' ]; then : > '%2'\n%3\nkill -%4 $PPID\nexec sleep "
                        "30\nfi;; esac\n")
                        .arg(point->option, marker, point->work)
                        .arg(signal);
        }
        body += QString("exec %1 \"$@\"\n").arg(real);
        const QString path = QString(name) == "fbgbak" ? program.fbPath("gbak") : toolsDir + name;
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the window without a display and waits until `up` holds (or it
    // has ended, or half a minute has passed).
    void startWindow(QProcess& window, std::initializer_list<std::pair<QString, QString>> environment,
                     const std::function<bool()>& up)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        window.setProcessEnvironment(env);
        window.setWorkingDirectory(program.cur());
        window.start(executable, QStringList{});
        ASSERT_TRUE(window.waitForStarted());
        bool ready = false;
        for (int i = 0; i < 600 && !ready && !window.waitForFinished(50); ++i)
            ready = up();
        ASSERT_TRUE(ready) << window.readAllStandardError().toStdString();
    }

    static void expectEndedBySigterm(QProcess& window)
    {
        ASSERT_TRUE(window.waitForFinished(30000))
            << window.readAllStandardError().toStdString() << window.readAllStandardOutput().toStdString();
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 128 + SIGTERM);
    }

    ProcessRun run(const QString& steps)
    {
        return testing::runProgram(executable, program.cur(), {"convert", "--steps", steps, database},
                                   {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    }

    // Rows of both tables, the foreign key and the trigger, as the installed
    // client reads them.
    QStringList contents() const
    {
        auto c = db->connection();
        c->Connect();
        QStringList values = testing::queryRows(*c, "SELECT ID, NAME FROM CUSTOMERS ORDER BY ID") +
                             testing::queryRows(*c, "SELECT ID, CUSTOMER, ITEM, ITEM_UPPER FROM ORDERS ORDER BY ID");
        values << testing::column(*c, "SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                                      "WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")
               << testing::column(*c, "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                                      "'ORDERS_BI' AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0");
        c->Disconnect();
        return values;
    }

    QStringList originals() const { return QDir(db->folder()).entryList({"shop.fdb.original*"}, QDir::Files); }

    testing::ProgramDirFixture program;
    QString executable, toolsDir, database;
    std::unique_ptr<testing::TestDatabase> db;
    QByteArray before;
};

const QStringList kContents = {"1|Jürgen Müller",    "2|José García",
                               "1|1|Bücher|BÜCHER",  "2|2|Crème brûlée|CRÈME BRÛLÉE",
                               "FK_ORDERS_CUSTOMER", "ORDERS_BI"};

struct KillCase {
    const char* name;
    const char* steps;
    StopPoint point;
    const char* phase;     // what the record says after the kill
    const char* refused;   // a step that must refuse before the rerun, or ""
    bool removeBackup;     // tmp.fbk lost before the rerun
    const char* rerunSays; // a line of the rerun's log
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledRebuildTest : public InterruptionTest, public ::testing::WithParamInterface<KillCase> {};

// kill -9 at each phase of steps 1 and 4, then the same step again.
TEST_P(KilledRebuildTest, RerunFinishesOrPutsBackAndLosesNothing)
{
    const KillCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(standIn(c.point.tool, &c.point));
    ASSERT_EQ(contents(), kContents);
    // Read after the look above, which opened the database.
    before = bytesOf(database);
    const bool stepOne = QString(c.steps) == "1";

    const ProcessRun killed = run(c.steps);
    ASSERT_EQ(killed.exitCode, -2) << "not killed: " << killed.out.toStdString() << killed.err.toStdString();
    const QString journal = database + ".rebuild.json";
    EXPECT_TRUE(bytesOf(journal).contains(QString(R"("phase": "%1")").arg(c.phase).toUtf8()))
        << bytesOf(journal).toStdString();

    if (*c.refused) {
        const ProcessRun refused = run(c.refused);
        EXPECT_EQ(refused.exitCode, kExitFailed);
        EXPECT_TRUE(refused.err.contains(QString("Run step %1 again").arg(c.steps).toUtf8()))
            << refused.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(journal));
    }
    if (c.removeBackup) {
        ASSERT_TRUE(QFile::remove(program.cur() + "tmp.fbk"));
    }

    const ProcessRun rerun = run(c.steps);
    ASSERT_EQ(rerun.exitCode, kExitOk) << rerun.out.toStdString() << rerun.err.toStdString();
    EXPECT_TRUE(rerun.out.contains(c.rerunSays)) << rerun.out.toStdString();
    EXPECT_TRUE(rerun.out.contains(stepOne ? "pre convert succeed!" : "clean succeed!"));
    EXPECT_EQ(contents(), kContents);
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(program.cur() + "tmp.fbk"));
    if (stepOne) {
        // The original kept before the first run opened anything, and no
        // second one of the file that run had opened.
        EXPECT_EQ(originals(), QStringList{"shop.fdb.original"});
        EXPECT_TRUE(bytesOf(database + ".original") == before);
    } else {
        EXPECT_TRUE(originals().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, KilledRebuildTest,
    ::testing::Values(
        KillCase{"step1_in_validation", "1", {"gfix", "-v", ""}, "started", "", false, "the step starts again"},
        KillCase{"step1_in_mend",
                 "1",
                 {"gfix", "-mend", R"(/usr/bin/gfix -mend "$2")"},
                 "started",
                 "",
                 false,
                 "the step starts again"},
        KillCase{"step1_in_backup",
                 "1",
                 {"gbak", "-b", R"(printf 'part of a backup' > "$5")"},
                 "started",
                 "",
                 false,
                 "the step starts again"},
        KillCase{
            "step1_in_restore", "1", {"gbak", "-c", kPartialRestore}, "restoring", "4", false, "restoring again from"},
        KillCase{"step4_in_restore",
                 "4",
                 {"fbgbak", "-c", kPartialRestore},
                 "restoring",
                 "5",
                 false,
                 "restoring again from"},
        KillCase{"step4_in_restore_backup_lost",
                 "4",
                 {"fbgbak", "-c", kPartialRestore},
                 "restoring",
                 "",
                 true,
                 "was put back as"}),
    [](const auto& row) { return std::string(row.param.name); });

struct AutoKillCase {
    const char* name;
    StopPoint point;
    int goesOnFrom;
};

void PrintTo(const AutoKillCase& c, std::ostream* os) { *os << c.name; }

class KilledAutoTest : public InterruptionTest, public ::testing::WithParamInterface<AutoKillCase> {};

// kill -9 inside auto, then auto again: it goes on from the step it was in and
// verifies against the original kept before anything opened the database.
TEST_P(KilledAutoTest, RerunGoesOnAndVerifiesAgainstTheUntouchedOriginal)
{
    const AutoKillCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(standIn(c.point.tool, &c.point));
    const ProcessRun killed = run("auto");
    ASSERT_EQ(killed.exitCode, -2) << "not killed: " << killed.out.toStdString() << killed.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(database + ".auto.json"));

    const ProcessRun rerun = run("auto");
    ASSERT_EQ(rerun.exitCode, kExitOk) << rerun.out.toStdString() << rerun.err.toStdString();
    EXPECT_TRUE(rerun.out.contains(QString("auto goes on from step %1").arg(c.goesOnFrom).toUtf8()))
        << rerun.out.toStdString();
    EXPECT_TRUE(rerun.out.contains("verified: 2 tables, 4 rows, 0 differences")) << rerun.out.toStdString();
    EXPECT_FALSE(rerun.out.contains("pre convert succeed!") && c.goesOnFrom > 1) << "step 1 ran again";
    EXPECT_EQ(originals(), QStringList{"shop.fdb.original"});
    EXPECT_TRUE(bytesOf(database + ".original") == before) << "the kept original is not the file as it was";
    for (const char* record : {".auto.json", ".rebuild.json", ".set-aside.json"})
        EXPECT_FALSE(QFileInfo::exists(database + record)) << record;
    EXPECT_FALSE(QFileInfo::exists(program.cur() + "tmp.fbk"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledAutoTest,
    ::testing::Values(AutoKillCase{"in_step1_mend", {"gfix", "-mend", R"(/usr/bin/gfix -mend "$2")"}, 1},
                      AutoKillCase{"in_step4_restore", {"fbgbak", "-c", kPartialRestore}, 4}),
    [](const auto& row) { return std::string(row.param.name); });

struct SignalCase {
    const char* name;
    int signal;
    const char* steps;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalledRebuildTest : public InterruptionTest, public ::testing::WithParamInterface<SignalCase> {};

// A real signal while step 4's restore runs, alone or in auto: the restore
// is ended, the database put back, the log says so, and the exit status is
// the shell's for the signal; never "clean succeed!". Auto's record stays at
// step 4 for the next run.
TEST_P(SignalledRebuildTest, EndsTheToolPutsTheDatabaseBackAndExitsAsTheSignalSays)
{
    const int signal = GetParam().signal;
    const bool inAuto = QString(GetParam().steps) == "auto";
    const StopPoint point{"fbgbak", "-c", R"(/usr/bin/gbak -c "$3" "$4" >/dev/null 2>&1)"};
    ASSERT_NO_FATAL_FAILURE(standIn("fbgbak", &point, signal));
    const ino_t inode = inodeOf(database);

    const ProcessRun r = run(GetParam().steps);
    EXPECT_EQ(r.exitCode, 128 + signal) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("clean succeed!"));
    EXPECT_TRUE(r.out.contains(QString("Stopped by %1 during step 4 (clean & convert)").arg(GetParam().name).toUtf8()))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("The database is back as it was before this step.")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QString("recodex: Stopped by %1").arg(GetParam().name).toUtf8())) << r.err.toStdString();
    // Alone, step 4 puts back the very file it set aside; in auto that is
    // the file step 1 rebuilt.
    if (!inAuto) {
        EXPECT_EQ(inodeOf(database), inode);
    }
    EXPECT_EQ(contents(), kContents);
    EXPECT_FALSE(QFileInfo::exists(database + "~"));
    EXPECT_FALSE(QFileInfo::exists(database + ".rebuild.json"));
    EXPECT_FALSE(QFileInfo::exists(program.cur() + "tmp.fbk"));
    EXPECT_EQ(bytesOf(database + ".auto.json").contains(R"("next": 4)"), inAuto);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRebuildTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, "4"}, SignalCase{"SIGTERM", SIGTERM, "auto"},
                                           SignalCase{"SIGHUP", SIGHUP, "4"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A real SIGTERM while step 5's script runs, sent once the log says the keys
// are set aside and the script begins: the script stops at once (no statement
// runs against a dead attachment), the restore is rolled back, the keys and
// the trigger are back, the list of what was set aside is gone, and the exit
// status is 143.
TEST_F(InterruptionTest, SignalDuringTheRestoreStopsItAndPutsEverythingBack)
{
    constexpr int kRows = 200000;
    db->execute({QString("EXECUTE BLOCK AS DECLARE I INTEGER = 10; BEGIN WHILE (I < %1) DO BEGIN "
                         "INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (:I, 1, 'row ' || :I); I = I + 1; END END")
                     .arg(kRows)});
    ASSERT_EQ(run("2").exitCode, kExitOk);
    db->execute({"DELETE FROM ORDERS WHERE ID >= 10"});
    ASSERT_EQ(contents(), kContents);

    QProcess restore;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    restore.setProcessEnvironment(env);
    restore.setWorkingDirectory(program.cur());
    restore.start(executable, {"convert", "--steps", "5", database});
    ASSERT_TRUE(restore.waitForStarted());
    QByteArray out;
    bool signalled = false;
    while (!signalled && restore.waitForReadyRead(60000)) {
        out += restore.readAllStandardOutput();
        if (out.contains("for the reload, listed in")) {
            ::kill(static_cast<pid_t>(restore.processId()), SIGTERM);
            signalled = true;
        }
    }
    ASSERT_TRUE(signalled) << out.toStdString();
    ASSERT_TRUE(restore.waitForFinished(120000));
    out += restore.readAllStandardOutput();
    const QByteArray err = restore.readAllStandardError();
    EXPECT_EQ(restore.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(restore.exitCode(), 128 + SIGTERM) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(out.contains("restore succeed!"));
    EXPECT_FALSE(out.contains("connection shutdown")) << out.toStdString();
    EXPECT_TRUE(out.contains("Stopped by SIGTERM during step 5 (restore data).")) << out.toStdString();
    EXPECT_TRUE(out.contains("put back 1 foreign key and 1 trigger")) << out.toStdString();
    EXPECT_EQ(contents(), kContents);
    EXPECT_FALSE(QFileInfo::exists(database + ".set-aside.json"));
}

// The window takes SIGTERM as the command line does: with no step running it
// closes at once (writing the path into settings.ini as a close does) and
// exits with 143.
TEST_F(InterruptionTest, WindowClosesOnASignal)
{
    QProcess window;
    // The start-up writes the missing key path: the window is up by then.
    ASSERT_NO_FATAL_FAILURE(
        startWindow(window, {}, [this] { return bytesOf(program.settingsPath()).contains("path="); }));
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    expectEndedBySigterm(window);
}

// A SIGTERM while the start-up attaches fb/main.fdb, at the moment a real
// client's own handler is in place and knows of no other: the window still
// closes once the attach has failed, and exits with 143.
TEST_F(InterruptionTest, WindowClosesOnASignalDuringTheStartUpsAttach)
{
    ASSERT_TRUE(QFile::remove(program.fbPath("libfbclient.so")));
    ASSERT_TRUE(QFile::link(HELD_ATTACH_CLIENT, program.fbPath("libfbclient.so")));
    const QString held = program.cur() + "held";
    QProcess window;
    ASSERT_NO_FATAL_FAILURE(startWindow(window, {{"RECODEX_HELD_ATTACH", held}},
                                        [&held] { return QFileInfo::exists(held + ".attaching"); }));
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    QFile go(held + ".go");
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    expectEndedBySigterm(window);
}

} // namespace
} // namespace recodex
