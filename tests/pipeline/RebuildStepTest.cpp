// Steps 1 and 4 through their buttons, on real databases with the real gfix
// and gbak, and with stand-in tools that fail on purpose: every failure ends
// as an error that says what became of the database, and nothing is lost.
#include "pipeline/DatabaseInUse.h"
#include "pipeline/RebuildCycle.h"
#include "pipeline/RebuildJournal.h"
#include "support/RebuildFixture.h"
#include "support/FirebirdReleases.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace recodex {
namespace {

using testing::FileState;
using testing::kInstalledGbak;
using testing::kInstalledGfix;
using testing::kNames;
using testing::separatorLine;

class RebuildTest : public testing::RebuildFixture {};

// A full step 1 on a healthy database with the real tools behind recording
// stand-ins: four runs in order, the credentials only in the environment,
// the files as designed, the untouched original kept, the backup the owner's
// alone while it exists and gone once the step has succeeded.
TEST_F(RebuildTest, PreConvertRebuildsWithFourToolRunsAndKeepsTheOriginal)
{
    // A password with blanks and quotes: it must arrive whole, and nowhere
    // on a command line.
    const QString password = R"(pa ss "w'rd")";
    const QString backupMode = program.cur() + "backup.mode";
    const QString gbak = tool("gbak",
                              QString(
                                  R"(case "$2" in -b) /usr/bin/gbak "$@"; rc=$?; stat -c %a "$5" > '%1'; exit $rc;; esac
exec /usr/bin/gbak "$@")")
                                  .arg(backupMode));
    writeSettings(recorder("gfix", kInstalledGfix), gbak, password);
    QFile stale(database + "~");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left from an earlier run");
    stale.close();
    ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const FileState before = FileState::of(database);
    TConverter& converter = start();

    EXPECT_EQ(converter.click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty());
    EXPECT_EQ(calls(), QStringList({validateCall(), mendCall(), backupCall(), restoreCall()}));
    EXPECT_EQ(linesOf(envLog), QStringList(4, "SYSDBA|" + password));
    for (const QString& call : calls())
        EXPECT_FALSE(call.contains("w'rd")) << call.toStdString();

    // The new database at the path, with the old one's permissions; the
    // previous file set aside; the original kept as a copy of its own, byte
    // for byte the file before any tool opened it (gfix mends in place and
    // every attach rewrites the header, so a second name would not do).
    const FileState after = FileState::of(database);
    ASSERT_TRUE(after.exists);
    EXPECT_NE(after.inode, before.inode);
    EXPECT_EQ(QFile::permissions(database), QFile::permissions(database + "~"));
    EXPECT_EQ(FileState::of(database + "~").inode, before.inode);
    const QString kept = database + ".original";
    const FileState original = FileState::of(kept);
    EXPECT_NE(original.inode, before.inode);
    EXPECT_TRUE(original.bytes == before.bytes) << "the kept original is not the file as it was";
    EXPECT_EQ(QFile::permissions(kept), QFile::permissions(database + "~"));
    EXPECT_EQ(names(database), kNames);
    EXPECT_EQ(linesOf(backupMode), QStringList{"600"});
    EXPECT_FALSE(QFileInfo::exists(backupFile)) << "tmp.fbk stays after the step succeeded";
    EXPECT_FALSE(QFileInfo::exists(database + ".rebuild.json"));

    // No sqlupgrade.sql: no connect or disconnect lines.
    ASSERT_EQ(view.log.size(), 4) << view.log.join('\n').toStdString();
    EXPECT_EQ(view.log[0], separatorLine());
    EXPECT_TRUE(view.log[1].startsWith("The untouched original is kept as " + kept + " ("))
        << view.log[1].toStdString();
    EXPECT_TRUE(view.log[1].endsWith("made before any tool opened the database); Recodex never deletes it."))
        << view.log[1].toStdString();
    EXPECT_TRUE(view.log[2].startsWith("step 1: ")) << view.log[2].toStdString();
    EXPECT_EQ(view.log[3], "pre convert succeed!");
    EXPECT_EQ(view.stepProgress, 1);
    EXPECT_FALSE(view.windowBusy);
    EXPECT_FALSE(view.applicationBusy);
    EXPECT_FALSE(converter.sourceConnection().Connected());
    EXPECT_TRUE(view.activity.contains("backing up table CUSTOMERS")) << view.activity.join('|').toStdString();
    EXPECT_TRUE(view.activity.contains("restoring table CUSTOMERS")) << view.activity.join('|').toStdString();
    ASSERT_FALSE(view.activity.isEmpty());
    EXPECT_EQ(view.activity.last(), "");

    // A second step 1 keeps its own starting file too; the first stays.
    const FileState second = FileState::of(database);
    view.log.clear();
    EXPECT_EQ(converter.click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(FileState::of(kept).bytes == before.bytes);
    EXPECT_TRUE(FileState::of(database + ".original-2").bytes == second.bytes);
    EXPECT_EQ(names(database), kNames);
}

// Validation findings go into the log and the mend runs as designed.
TEST_F(RebuildTest, ValidationFindingsAreLoggedAndTheMendRuns)
{
    const QString gfix = tool("gfix", R"(case "$1" in
-v) printf 'Summary of validation errors\n\tNumber of record level errors\t: 1\n'; exit 0;;
*) exec /usr/bin/gfix "$@";;
esac)");
    writeSettings(gfix, recorder("gbak", kInstalledGbak));
    TConverter& converter = start();
    EXPECT_EQ(converter.click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_EQ(view.log.mid(2, 2), QStringList({"Summary of validation errors", "\tNumber of record level errors\t: 1"}))
        << view.log.join('\n').toStdString();
    EXPECT_EQ(calls(), QStringList({validateCall(), mendCall(), backupCall(), restoreCall()}));
}

// Faults injected through stand-in tools and file states. Each ends as an
// error whose text says what happened, without the success line, with no
// further tool started, and with the database where it was, holding its rows.
// Once a tool has opened the database, the untouched original stays kept and
// recorded, and the next step 1 uses it instead of keeping the opened file.
struct Fault {
    const char* name;
    const char* gfix; // body of the gfix stand-in
    const char* gbak; // body of the gbak stand-in
    // What is in the way: "aside-dir" makes database~ a directory that
    // cannot be removed; "missing-gfix" names a gfix that does not exist.
    const char* state;
    QStringList calls; // which calls ran: v(alidate) m(end) b(ackup) r(estore)
    QStringList mentions;
};

void PrintTo(const Fault& row, std::ostream* os) { *os << row.name; }

class RebuildFaultTest : public RebuildTest, public ::testing::WithParamInterface<Fault> {};

constexpr const char* kRealGfix = R"(exec /usr/bin/gfix "$@")";
constexpr const char* kRealGbak = R"(exec /usr/bin/gbak "$@")";
// The restore stand-ins first copy what was set aside, to compare with what
// is put back.
constexpr const char* kSnapshot = R"(cp "$4~" "$(dirname "$0")/../set-aside.snapshot")";

TEST_P(RebuildFaultTest, EndsAsAnErrorAndNothingIsLost)
{
    const Fault& fault = GetParam();
    QString gfix = tool("gfix", fault.gfix);
    const QString gbak = tool("gbak", QString(fault.gbak).replace("SNAPSHOT", kSnapshot));
    if (QString(fault.state) == "missing-gfix")
        gfix = program.cur() + "nowhere/gfix";
    writeSettings(gfix, gbak);
    if (QString(fault.state) == "aside-dir") {
        QDir().mkpath(database + "~/inside");
    }
    QFile oldBackup(backupFile);
    ASSERT_TRUE(oldBackup.open(QIODevice::WriteOnly));
    oldBackup.write("an earlier backup");
    oldBackup.close();
    const FileState before = FileState::of(database);
    TConverter& converter = start();

    EXPECT_EQ(converter.click(Step::PreConvert), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    const QString error = view.errors[0];
    for (const QString& text : fault.mentions)
        EXPECT_TRUE(error.contains(text)) << "missing \"" << text.toStdString() << "\" in: " << error.toStdString();
    EXPECT_FALSE(view.log.contains("pre convert succeed!"));
    // The log keeps the error: the box goes away.
    EXPECT_TRUE(view.log.join('\n').contains(error)) << view.log.join('\n').toStdString();

    QStringList expectedCalls;
    for (const QString& call : fault.calls)
        expectedCalls << (call == "v"   ? validateCall()
                          : call == "m" ? mendCall()
                          : call == "b" ? backupCall()
                                        : restoreCall());
    EXPECT_EQ(calls(), expectedCalls);

    // The database is where it was, with its rows; when it had been set
    // aside, what comes back is byte for byte what was set aside.
    const FileState after = FileState::of(database);
    ASSERT_TRUE(after.exists);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(names(database), kNames);
    const QString snapshot = program.cur() + "set-aside.snapshot";
    if (QFile::exists(snapshot)) {
        EXPECT_TRUE(after.bytes == FileState::of(snapshot).bytes) << "not the file that was set aside";
    }
    const QString journal = database + ".rebuild.json";
    if (fault.calls.isEmpty()) {
        EXPECT_TRUE(keptOriginals().isEmpty()) << keptOriginals().join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(journal));
    } else {
        EXPECT_EQ(keptOriginals(), QStringList{QFileInfo(database).fileName() + ".original"});
        EXPECT_TRUE(FileState::of(database + ".original").bytes == before.bytes);
        EXPECT_TRUE(error.contains("The untouched original stays " + database + ".original")) << error.toStdString();
        EXPECT_TRUE(QString::fromUtf8(FileState::of(journal).bytes).contains(R"("phase": "started")"));
    }
    if (QString(fault.state) == "aside-dir")
        EXPECT_TRUE(QFileInfo::exists(database + "~/inside"));
    else
        EXPECT_FALSE(QFileInfo::exists(database + "~"));
    // No unfinished backup passes for one.
    if (fault.calls.contains("b")) {
        const FileState backup = FileState::of(backupFile);
        EXPECT_TRUE(!backup.exists || backup.bytes.size() > 100) << backup.bytes.toStdString();
    } else {
        EXPECT_EQ(FileState::of(backupFile).bytes, "an earlier backup");
    }
    EXPECT_FALSE(converter.sourceConnection().Connected());

    // Once the fault is gone, step 1 runs, and keeps no second original (a
    // first one when no tool had opened the database).
    if (QString(fault.state) == "aside-dir")
        QDir(database + "~").removeRecursively();
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    const QByteArray untouched = fault.calls.isEmpty() ? FileState::of(database).bytes : before.bytes;
    started.reset();
    view.errors.clear();
    EXPECT_EQ(start().click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_EQ(keptOriginals(), QStringList{QFileInfo(database).fileName() + ".original"});
    EXPECT_TRUE(FileState::of(database + ".original").bytes == untouched);
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(names(database), kNames);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RebuildFaultTest,
    ::testing::Values(
        Fault{"tool_missing", kRealGfix, kRealGbak, "missing-gfix", {}, {"nowhere/gfix", "the key gfix", "Nothing"}},
        Fault{"validation_fails",
              "echo 'I/O error for the stand-in' >&2; exit 1",
              kRealGbak,
              "",
              {"v"},
              {"validation", "exit code 1", "I/O error for the stand-in"}},
        Fault{"mend_fails",
              R"(case "$1" in -mend) echo 'mend refused' >&2; exit 2;; esac)",
              kRealGbak,
              "",
              {"v", "m"},
              {"Mending", "exit code 2", "mend refused"}},
        Fault{
            "backup_fails",
            "",
            R"(case "$2" in -b) echo 'gbak: ERROR:no space left (stand-in)' >&2; printf x > "$5"; exit 1;; esac; exec /usr/bin/gbak "$@")",
            "",
            {"v", "m", "b"},
            {"backup", "no space left (stand-in)", "left in place"}},
        Fault{"backup_killed",
              "",
              R"(case "$2" in -b) kill -9 $$;; esac; exec /usr/bin/gbak "$@")",
              "",
              {"v", "m", "b"},
              {"backup", "crashed"}},
        Fault{"rename_refused", "", kRealGbak, "aside-dir", {"v", "m", "b"}, {"could not be removed", "left in place"}},
        Fault{
            "restore_fails_after_the_rename",
            "",
            R"(case "$1" in -c) SNAPSHOT; printf 'half a database' > "$4"; echo 'gbak: ERROR:restore broke (stand-in)' >&2; exit 1;; esac; exec /usr/bin/gbak "$@")",
            "",
            {"v", "m", "b", "r"},
            {"restore", "restore broke (stand-in)", "back as it was"}},
        Fault{"restore_creates_nothing",
              "",
              R"(case "$1" in -c) SNAPSHOT; exit 0;; esac; exec /usr/bin/gbak "$@")",
              "",
              {"v", "m", "b", "r"},
              {"created no database", "back as it was"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A folder where names may be added but not removed or renamed: the kept
// original cannot take its name, so the step stops before any tool runs, and
// the unfinished copy says by its name that it is one.
TEST_F(RebuildTest, FolderThatRefusesRenamesStopsTheStepBeforeAnyTool)
{
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    const FileState before = FileState::of(database);
    if (QProcess::execute("chattr", {"+a", dataDir}) != 0)
        GTEST_SKIP() << "this file system does not let chattr make a folder append-only";
    struct Undo {
        QString dir;
        ~Undo() { QProcess::execute("chattr", {"-a", dir}); }
    } undo{dataDir};

    EXPECT_EQ(start().click(Step::PreConvert), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    const QString error = view.errors[0];
    EXPECT_TRUE(error.contains("could not be kept")) << error.toStdString();
    EXPECT_TRUE(error.contains("Nothing was changed")) << error.toStdString();
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
    EXPECT_EQ(FileState::of(database).inode, before.inode);
    EXPECT_FALSE(QFileInfo::exists(database + "~"));
    EXPECT_FALSE(QFileInfo::exists(database + ".original"));
    EXPECT_FALSE(QFileInfo::exists(database + ".rebuild.json"));
    EXPECT_FALSE(view.log.contains("pre convert succeed!"));
}

// A database that another program has open is never renamed away under it:
// the step refuses before any tool runs, whichever kind of attachment it is.
TEST_F(RebuildTest, DatabaseHeldOpenByAnotherAttachmentIsRefusedBeforeAnyToolRuns)
{
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    struct Holder {
        const char* name;
        const char* mentions;
    };
    for (const Holder holder :
         {Holder{"connection in this process", "rebuild_tests"}, Holder{"isql-fb in another process", "isql-fb"}}) {
        SCOPED_TRACE(holder.name);
        std::unique_ptr<TFbConnection> inProcess;
        QProcess isql;
        if (QString(holder.name).startsWith("connection")) {
            inProcess = std::make_unique<TFbConnection>();
            testing::configureConnection(*inProcess, database, "ISO8859_1", false);
            inProcess->Connect();
        } else {
            isql.start("isql-fb", {"-q", database});
            isql.write("SELECT COUNT(*) FROM CUSTOMERS;\n");
            QElapsedTimer waited;
            waited.start();
            while (DatabaseFileHolders(database).isEmpty() && waited.elapsed() < 20000)
                QThread::msleep(50);
            ASSERT_FALSE(DatabaseFileHolders(database).isEmpty()) << "isql-fb did not attach";
        }
        const FileState before = FileState::of(database);
        view.errors.clear();
        TConverter& converter = start();
        EXPECT_EQ(converter.click(Step::PreConvert), StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].contains("is in use")) << view.errors[0].toStdString();
        EXPECT_TRUE(view.errors[0].contains(holder.mentions)) << view.errors[0].toStdString();
        EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
        EXPECT_EQ(FileState::of(database).inode, before.inode);
        EXPECT_FALSE(QFileInfo::exists(database + "~"));
        if (inProcess)
            inProcess->Disconnect();
        isql.closeWriteChannel();
        isql.waitForFinished(20000);
        // Its connection to fb/main.fdb must not be inherited by the next
        // holder, which the test starts itself.
        started.reset();
    }
    // Once nobody holds it, the same step runs.
    view.errors.clear();
    EXPECT_EQ(start().click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
}

// Firebird's own list of attachments, which also shows Classic engines that
// take no lock on the file: one other attachment, seen through the installed
// client in this process and through 2.5's embedded engine in another.
TEST_F(RebuildTest, AttachmentsAreListedByTheDatabaseItself)
{
    EXPECT_TRUE(DatabaseAttachments(database, "SYSDBA", "masterkey", testing::kInstalledClient).isEmpty());
    {
        TFbConnection other;
        testing::configureConnection(other, database, "NONE", false);
        other.Connect();
        const QStringList seen = DatabaseAttachments(database, "SYSDBA", "masterkey", testing::kInstalledClient);
        ASSERT_EQ(seen.size(), 1) << seen.join('\n').toStdString();
        EXPECT_TRUE(seen[0].contains("SYSDBA")) << seen[0].toStdString();
    }
    EXPECT_THROW(DatabaseAttachments(database + ".missing", "SYSDBA", "", testing::kInstalledClient), Error);

    const testing::FirebirdRelease fb25 = testing::firebird25();
    RECODEX_REQUIRE_RELEASE(fb25);
    const QString legacy = dataDir + "legacy25.fdb";
    QFile script(program.cur() + "create25.sql");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n").arg(legacy).toUtf8());
    script.close();
    QProcess create;
    create.start(fb25.isql, {"-q", "-i", script.fileName()});
    ASSERT_TRUE(create.waitForFinished(60000));
    ASSERT_TRUE(QFile::exists(legacy)) << create.readAllStandardError().toStdString();

    QProcess holder;
    holder.start(fb25.isql, {"-q", "-user", "SYSDBA", "-password", "masterkey", legacy});
    holder.write("SELECT 1 FROM RDB$DATABASE;\n");
    QStringList seen;
    QElapsedTimer waited;
    waited.start();
    while (seen.isEmpty() && waited.elapsed() < 20000) {
        QThread::msleep(100);
        seen = DatabaseAttachments(legacy, "SYSDBA", "masterkey", fb25.clientLibrary);
    }
    holder.closeWriteChannel();
    holder.waitForFinished(20000);
    ASSERT_EQ(seen.size(), 1) << "2.5's other attachment not seen";
    EXPECT_TRUE(DatabaseAttachments(legacy, "SYSDBA", "masterkey", fb25.clientLibrary).isEmpty());
}

// Step 4 inside auto backs up without the table rows, which step 5 loads.
// Its rebuild as auto leaves it when auto stops right after it is no result
// for a step 4 run on its own, which must carry the rows: that run rebuilds
// again from the set-aside copy. A gbak older than 3.0 refuses -skip_data;
// the backup then carries the rows, and the log says so.
class RowLessRebuildTest : public RebuildTest {
protected:
    RebuildPlan planFor(const QString& gfix, const QString& gbak, const QString& client) const
    {
        RebuildPlan plan;
        plan.step = 4;
        plan.database = database;
        plan.backupFile = backupFile;
        plan.fixTool = gfix;
        plan.backupTool = gbak;
        plan.restoreTool = QString::fromLatin1(kInstalledGbak);
        plan.user = "SYSDBA";
        plan.password = "masterkey";
        plan.clientLibrary = client;
        plan.withoutRows = true;
        return plan;
    }
    RebuildEvents events()
    {
        return {[this](const QString& line) { log << line; }, [](const QString&) {}};
    }
    QStringList log;
};

TEST_F(RowLessRebuildTest, StepFourAloneAfterAStoppedAutoRebuildsWithTheRows)
{
    RebuildPlan plan = planFor(kInstalledGfix, kInstalledGbak, testing::kInstalledClient);
    const RebuildOutcome rowLess = RunRebuildCycle(plan, events());
    ASSERT_TRUE(rowLess.withoutRows);
    ASSERT_TRUE(names(database).isEmpty());

    // auto stopped here; step 4 alone comes next.
    plan.withoutRows = false;
    log.clear();
    const RebuildOutcome full = RunRebuildCycle(plan, events());
    EXPECT_TRUE(full.resumed);
    EXPECT_FALSE(full.withoutRows);
    EXPECT_TRUE(log.contains("The new database was restored without the table rows (for an auto run's step 5), "
                             "which this step must carry; it is rebuilt again from " +
                             database + "~."))
        << log.join('\n').toStdString();
    EXPECT_EQ(names(database), kNames);
    FinishRebuild(full);
}

TEST_F(RowLessRebuildTest, AGbakBefore30CarriesTheRowsAndSaysSo)
{
    const testing::FirebirdRelease fb25 = testing::firebird25();
    RECODEX_REQUIRE_RELEASE(fb25);
    // A database of 2.5's own making, which its gbak can read.
    QFile::remove(database);
    const QString made = dataDir + "legacy25.fdb";
    QFile script(program.cur() + "create25.sql");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                         "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
                         "INSERT INTO CUSTOMERS VALUES (0, 'plain');\nINSERT INTO CUSTOMERS VALUES (1, 'second');\n"
                         "COMMIT;\n")
                     .arg(made)
                     .toUtf8());
    script.close();
    QProcess create;
    create.start(fb25.isql, {"-q", "-i", script.fileName()});
    ASSERT_TRUE(create.waitForFinished(60000));
    ASSERT_TRUE(QFile::rename(made, database)) << create.readAllStandardError().toStdString();

    const RebuildOutcome outcome = RunRebuildCycle(planFor(fb25.gfix, fb25.gbak, fb25.clientLibrary), events());
    EXPECT_FALSE(outcome.withoutRows);
    EXPECT_TRUE(log.contains(fb25.gbak + " cannot leave out the table rows (-skip_data came with Firebird 3.0): the "
                                         "backup carries them, and step 5 replaces them"))
        << log.join('\n').toStdString();
    EXPECT_EQ(names(database), QStringList({"plain", "second"}));
    FinishRebuild(outcome);
}

// A quit request while a tool runs (the window closed) stops the step once
// that tool has ended: it is waited for, no other tool starts, and the step
// says so.
TEST_F(RebuildTest, QuitRequestStopsTheStepAfterTheRunningTool)
{
    const QString marker = program.cur() + "validation.ended";
    // The tool runs until the test lets it go through a pipe, once the quit
    // has been asked for.
    const QString toolStarted = program.cur() + "validation.started";
    const QString go = program.cur() + "validation.go";
    const QString gfix = QString("mkfifo '%2'; touch '%3'; read line < '%2'; touch '%1'").arg(marker, go, toolStarted);
    writeSettings(tool("gfix", gfix), recorder("gbak", kInstalledGbak));
    QFile oldBackup(backupFile);
    ASSERT_TRUE(oldBackup.open(QIODevice::WriteOnly));
    oldBackup.write("an earlier backup");
    oldBackup.close();
    TConverter& converter = start();
    StepOutcome outcome = StepOutcome::Done;
    QTimer whileTheToolRuns;
    const QDeadlineTimer giveUp(60000);
    QObject::connect(&whileTheToolRuns, &QTimer::timeout, [&] {
        if (!QFile::exists(toolStarted) && !giveUp.hasExpired())
            return;
        whileTheToolRuns.stop();
        QCoreApplication::quit();
        ASSERT_TRUE(QFile::exists(toolStarted)) << "the tool did not start";
        QFile release(go);
        ASSERT_TRUE(release.open(QIODevice::WriteOnly));
        release.write("go\n");
    });
    QTimer::singleShot(0, [&] {
        whileTheToolRuns.start(10);
        outcome = converter.click(Step::PreConvert);
    });
    QCoreApplication::exec();

    EXPECT_EQ(outcome, StepOutcome::Failed);
    EXPECT_TRUE(QFile::exists(marker)) << "the step did not wait for the tool";
    EXPECT_EQ(calls(), QStringList{validateCall()});
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].contains("asked to quit")) << view.errors[0].toStdString();
    EXPECT_TRUE(view.log.join('\n').contains("asked to quit"));
    EXPECT_FALSE(view.log.contains("pre convert succeed!"));
    EXPECT_EQ(FileState::of(backupFile).bytes, "an earlier backup");
    EXPECT_EQ(names(database), kNames);
}

// The upgrade script after the rebuild: each statement committed at once, a
// failing one logged and skipped, the rest run; its encoding taken from its
// byte-order mark, the ANSI code page without one.
TEST_F(RebuildTest, UpgradeScriptRunsEveryStatementThatWorksWhateverItsEncoding)
{
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    const QString text = "ALTER TABLE CUSTOMERS ADD CITY VARCHAR(30);\r\n"
                         "UPDATE NO_SUCH_TABLE SET X = 1;\r\n"
                         "UPDATE CUSTOMERS SET CITY = 'Köln' WHERE ID = 0;\r\n";
    struct Encoding {
        const char* name;
        QByteArray bytes;
    };
    QByteArray utf16le("\xFF\xFE");
    for (QChar c : text)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QByteArray utf16be("\xFE\xFF");
    for (QChar c : text)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    QByteArray ansi = text.toLatin1();
    for (const Encoding& encoding :
         {Encoding{"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()}, Encoding{"UTF-16 LE with mark", utf16le},
          Encoding{"UTF-16 BE with mark", utf16be}, Encoding{"ANSI without mark", ansi}}) {
        SCOPED_TRACE(encoding.name);
        createLegacyDatabase(database);
        QFile script(dataDir + "sqlupgrade.sql");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(encoding.bytes);
        script.close();

        view.log.clear();
        view.errors.clear();
        TConverter& converter = start();
        ASSERT_EQ(converter.click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
        EXPECT_TRUE(view.errors.isEmpty());
        const QString log = view.log.join('\n');
        EXPECT_TRUE(log.contains(separatorLine() + "\n" + database + " ISO8859_1  connected\n" + separatorLine()))
            << log.toStdString();
        EXPECT_TRUE(log.contains("NO_SUCH_TABLE")) << log.toStdString();
        EXPECT_TRUE(log.section('\n', 0, -3).endsWith(separatorLine() + "\ndisconnected\n" + separatorLine()))
            << log.toStdString();
        EXPECT_TRUE(log.section('\n', -2).startsWith("step 1: ")) << log.toStdString();
        EXPECT_TRUE(log.endsWith("\npre convert succeed!")) << log.toStdString();

        TFbConnection db;
        testing::configureConnection(db, database, "ISO8859_1", false);
        db.Connect();
        EXPECT_EQ(testing::column(db, "SELECT CITY FROM CUSTOMERS WHERE ID = 0"), QStringList{"Köln"});
        db.Disconnect();
    }
}

// An upgrade script that could run only in part (bytes that are not valid in
// its encoding, as an editor saving a UTF-8 file as Latin-1 leaves them; a
// last statement cut short) is refused before any tool runs: the database is
// as it was, and the error names the file and where the fault is.
TEST_F(RebuildTest, UpgradeScriptThatCouldRunOnlyInPartIsRefusedBeforeAnyToolRuns)
{
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    struct Refusal {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    for (const Refusal& refusal :
         {Refusal{"latin-1 letter behind a UTF-8 mark",
                  "\xEF\xBB\xBF"
                  "ALTER TABLE CUSTOMERS ADD CITY VARCHAR(30);\r\nUPDATE CUSTOMERS SET CITY = 'K\xF6ln';\r\n",
                  "the byte F6 at line 2, column 31 is not valid UTF-8"},
          Refusal{"last statement cut short", "ALTER TABLE CUSTOMERS ADD CITY VARCHAR(30);\r\nDELETE FROM CUSTOMERS",
                  "line 2: Expected end of statement, encountered EOF"}}) {
        SCOPED_TRACE(refusal.name);
        QFile script(dataDir + "sqlupgrade.sql");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(refusal.bytes);
        script.close();
        const FileState before = FileState::of(database);
        view.errors.clear();
        TConverter& converter = start();
        EXPECT_EQ(converter.click(Step::PreConvert), StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].startsWith("sqlupgrade.sql is not run, and step 1 changed nothing: "))
            << view.errors[0].toStdString();
        EXPECT_TRUE(view.errors[0].endsWith(refusal.says)) << view.errors[0].toStdString();
        EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
        EXPECT_EQ(FileState::of(database).inode, before.inode);
        EXPECT_FALSE(QFileInfo::exists(database + ".original"));
        EXPECT_EQ(names(database), kNames);
    }
}

// Records of a step 4 cut short between its record "setting-aside" and the
// next one, as kill -9 leaves them: the rename done or not, or neither file
// the one that was being set aside. The step finds out which file holds the
// whole database by its size and time, or refuses when it cannot tell.
struct RenameCutCase {
    const char* name;
    bool renamed;
    bool changedSince; // the set-aside file was written to after the record
    bool done;
    const char* says;
};

void PrintTo(const RenameCutCase& c, std::ostream* os) { *os << c.name; }

class RenameCutShortTest : public RebuildTest, public ::testing::WithParamInterface<RenameCutCase> {};

TEST_P(RenameCutShortTest, NextStepFourFindsTheWholeDatabaseOrRefuses)
{
    const RenameCutCase& c = GetParam();
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    QProcess gbak;
    gbak.start(kInstalledGbak, {"-b", database, backupFile});
    ASSERT_TRUE(gbak.waitForFinished(60000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
    TRebuildJournal journal;
    journal.step = 4;
    journal.phase = TRebuildPhase::SettingAside;
    journal.database = database;
    journal.backupFile = backupFile;
    journal.backup = TFileStamp::of(backupFile);
    journal.setAside = TFileStamp::of(database);
    WriteRebuildJournal(RebuildJournalName(database), journal);
    if (c.renamed) {
        ASSERT_TRUE(QFile::rename(database, database + "~"));
    }
    if (c.changedSince) {
        QFile aside(database + "~");
        ASSERT_TRUE(aside.open(QIODevice::Append));
        aside.write("written after the record");
    }
    const FileState aside = FileState::of(database + "~");

    const StepOutcome outcome = start().click(Step::Clean);
    const QString all = view.log.join('\n') + view.errors.join('\n');
    EXPECT_TRUE(all.contains(c.says)) << all.toStdString();
    if (c.done) {
        EXPECT_EQ(outcome, StepOutcome::Done);
        EXPECT_EQ(names(database, program.fbPath("libfbclient.so")), kNames);
        EXPECT_FALSE(QFileInfo::exists(RebuildJournalName(database)));
        EXPECT_EQ(calls(), c.renamed ? QStringList() : QStringList({validateCall(), mendCall(), backupCall()}));
    } else {
        EXPECT_EQ(outcome, StepOutcome::Failed);
        EXPECT_TRUE(calls().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(database));
        EXPECT_TRUE(FileState::of(database + "~").bytes == aside.bytes);
        EXPECT_TRUE(QFileInfo::exists(RebuildJournalName(database)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenameCutShortTest,
                         ::testing::Values(RenameCutCase{"renamed", true, false, true, "restoring again from "},
                                           RenameCutCase{"not_renamed", false, false, true,
                                                         "The database had not been set aside"},
                                           RenameCutCase{"neither_known", true, true, false,
                                                         "cannot tell which file holds the whole database"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Step 4 creates the new database with fb/gbak, whatever the settings name,
// so that the database takes the on-disk structure of fb's release: Debian's
// 3.0 as the build lays out fb/, or another release laid out by
// scripts/use-firebird.sh.
class CleanTest : public RebuildTest {
protected:
    void cleanWith(const testing::FirebirdRelease* release, int major, int minor)
    {
        if (release) {
            QProcess use;
            use.start(qEnvironmentVariable("RECODEX_SOURCE_DIR") + "/scripts/use-firebird.sh",
                      {release->root, program.cur()});
            ASSERT_TRUE(use.waitForFinished(60000));
            ASSERT_EQ(use.exitCode(), 0) << use.readAllStandardError().toStdString();
        }
        const QString fbClient = program.fbPath("libfbclient.so");
        writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
        const FileState before = FileState::of(database);
        EXPECT_EQ(odsOf(database, testing::kInstalledClient).Major, 12);

        TConverter& converter = start();
        ASSERT_EQ(converter.click(Step::Clean), StepOutcome::Done) << view.errors.join('\n').toStdString();
        EXPECT_EQ(view.log.last(), "clean succeed!");
        EXPECT_EQ(view.stepProgress, 4);
        // The settings' gbak backs up; the restore is fb/gbak's.
        EXPECT_EQ(calls(), QStringList({validateCall(), mendCall(), backupCall()}));
        EXPECT_EQ(FileState::of(database + "~").inode, before.inode);
        EXPECT_TRUE(keptOriginals().isEmpty()) << "step 4 keeps no original of its own";

        // db_final's client reads the new database as fb's release wrote it.
        const TOdsVersion ods = odsOf(database, fbClient);
        EXPECT_EQ(ods.Major, major);
        EXPECT_EQ(ods.Minor, minor);
        started.reset(); // lets go of fb/main.fdb
        const TOdsVersion mainOds = odsOf(program.fbPath("main.fdb"), fbClient);
        EXPECT_EQ(ods.Major, mainOds.Major);
        EXPECT_EQ(ods.Minor, mainOds.Minor);
        EXPECT_EQ(names(database, fbClient), kNames);
    }
};

// What step 4 needs beyond the settings' tools: the database (it has no
// "select DB" test of its own) and fb/gbak. Either missing is an error before
// any tool runs.
TEST_F(CleanTest, MissingDatabaseOrFbBackupToolIsAnErrorBeforeAnyToolRuns)
{
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    ASSERT_TRUE(QFile::remove(program.fbPath("gbak")));
    TConverter& converter = start();
    EXPECT_EQ(converter.click(Step::Clean), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].contains(program.fbPath("gbak"))) << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains("fb folder")) << view.errors[0].toStdString();

    const FileState kept = FileState::of(database);
    ASSERT_TRUE(QFile::rename(database, database + ".elsewhere"));
    view.errors.clear();
    EXPECT_EQ(converter.click(Step::Clean), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].contains("does not exist")) << view.errors[0].toStdString();
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
    EXPECT_FALSE(view.log.contains("clean succeed!"));
    EXPECT_EQ(FileState::of(database + ".elsewhere").inode, kept.inode);
}

TEST_F(CleanTest, InstalledReleaseInFbGivesItsOnDiskStructure) { cleanWith(nullptr, 12, 0); }

TEST_F(CleanTest, Firebird50InFbGivesOds131)
{
    const testing::FirebirdRelease fb50 = testing::firebird50();
    RECODEX_REQUIRE_RELEASE(fb50);
    cleanWith(&fb50, 13, 1);
}

} // namespace
} // namespace recodex
