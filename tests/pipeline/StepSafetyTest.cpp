// What the steps refuse before they open anything, and how they stop: an
// unknown character set in the settings, a database or folder that cannot be
// written, a database another program holds (steps 2 and 5 as steps 1 and 4),
// a database path that is a symbolic link, an unusable record of a rebuild,
// the data script's permissions, and a real signal while the restore's script
// runs or a statement is in progress.
#include "support/RebuildFixture.h"

#include "pipeline/ConversionStop.h"
#include "pipeline/DatabaseInUse.h"
#include "pipeline/SetAsideFile.h"
#include "process/StopRequest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace recodex {
namespace {

using testing::FileState;
using testing::kInstalledGbak;
using testing::kInstalledGfix;
using testing::kNames;

class StepSafetyTest : public testing::RebuildFixture {
protected:
    void SetUp() override
    {
        // Before the first attach, as the program does: the engine's threads
        // then start with the stop signals blocked and never take one.
        InstallConversionStop();
        RebuildFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
    }

    // The catalog's foreign keys and active triggers.
    QStringList keysAndTriggers()
    {
        TFbConnection db;
        testing::configureConnection(db, database, "ISO8859_1", false);
        db.Connect();
        QStringList values =
            testing::column(db, "SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS WHERE "
                                "RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'") +
            testing::column(db,
                            "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                            "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0");
        db.Disconnect();
        return values;
    }

    QStringList filesBeside() const { return QDir(dataDir).entryList(QDir::Files | QDir::System); }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

// "unknown character set NAME" before anything opens the database: auto keeps
// no original and runs no check, step 2 writes no script.
TEST_F(StepSafetyTest, UnknownCharsetStopsAutoAndStepTwoBeforeAnythingOpensTheDatabase)
{
    writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak), "masterkey", "SYSDBA",
                  QString::fromLatin1(testing::kInstalledClient), "NOSUCHCS");
    const FileState before = FileState::of(database);
    const QStringList files = filesBeside();
    for (const Step step : {Step::Auto, Step::Backup}) {
        SCOPED_TRACE(TConverter::stepInfo(step).name);
        view.errors.clear();
        EXPECT_EQ(start().click(step), StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].startsWith("unknown character set NOSUCHCS: the key Charset in settings.ini"))
            << view.errors[0].toStdString();
        EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
        EXPECT_TRUE(FileState::of(database).bytes == before.bytes) << "the database was opened";
        EXPECT_EQ(filesBeside(), files);
    }
}

struct ReadOnlyCase {
    const char* name;
    bool folder; // the folder is made immutable, else the database file
    Step step;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyTest : public StepSafetyTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// A database or folder the user cannot write (here made immutable, which
// root cannot write either) gets advice about permissions, not about the
// user name and password, before any tool runs.
TEST_P(ReadOnlyTest, IsRefusedWithAdviceAboutPermissions)
{
    const ReadOnlyCase& c = GetParam();
    const QString target = c.folder ? dataDir : database;
    if (QProcess::execute("chattr", {"+i", target}) != 0)
        GTEST_SKIP() << "this file system does not let chattr make a file immutable";
    struct Undo {
        QString path;
        ~Undo() { QProcess::execute("chattr", {"-i", path}); }
    } undo{target};

    EXPECT_EQ(start().click(c.step), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    const QString error = view.errors[0];
    EXPECT_TRUE(error.startsWith("Recodex cannot write " + (c.folder ? QFileInfo(database).absolutePath() : database)))
        << error.toStdString();
    EXPECT_TRUE(error.contains("file permissions")) << error.toStdString();
    EXPECT_FALSE(error.contains("check the keys username and password")) << error.toStdString();
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, ReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"database_in_step_1", false, Step::PreConvert},
                                           ReadOnlyCase{"folder_in_step_1", true, Step::PreConvert},
                                           ReadOnlyCase{"folder_in_auto", true, Step::Auto},
                                           ReadOnlyCase{"database_in_step_5", false, Step::Restore}),
                         [](const auto& row) { return std::string(row.param.name); });

// Steps 2 and 5 refuse a database another program holds as steps 1 and 4 do,
// naming the holder, instead of passing on the engine's lock message.
TEST_F(StepSafetyTest, DatabaseHeldByAnotherProgramIsRefusedInStepsTwoAndFive)
{
    ASSERT_EQ(start().click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    const QByteArray script = FileState::of(dataDir + "quorra.sql").bytes;
    started.reset();

    QProcess isql;
    isql.start("isql-fb", {"-q", database});
    isql.write("SELECT COUNT(*) FROM CUSTOMERS;\n");
    QElapsedTimer waited;
    waited.start();
    while (DatabaseFileHolders(database).isEmpty() && waited.elapsed() < 20000)
        QThread::msleep(50);
    ASSERT_FALSE(DatabaseFileHolders(database).isEmpty()) << "isql-fb did not attach";

    for (const Step step : {Step::Backup, Step::Restore}) {
        SCOPED_TRACE(TConverter::stepInfo(step).name);
        view.errors.clear();
        EXPECT_EQ(start().click(step), StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].startsWith("The database " + database + " is in use: "))
            << view.errors[0].toStdString();
        EXPECT_TRUE(view.errors[0].contains("isql-fb")) << view.errors[0].toStdString();
        EXPECT_TRUE(view.errors[0].contains("Nothing was changed.")) << view.errors[0].toStdString();
        started.reset();
    }
    EXPECT_TRUE(FileState::of(dataDir + "quorra.sql").bytes == script);
    isql.closeWriteChannel();
    isql.waitForFinished(20000);
}

// A database path that is a symbolic link: the file it names is converted in
// its own folder and the link keeps naming it.
TEST_F(StepSafetyTest, SymbolicLinkIsFollowedToTheFileItNames)
{
    const QString realDir = dataDir + "real/";
    QDir().mkpath(realDir);
    const QString target = realDir + "shop.fdb";
    ASSERT_TRUE(QFile::rename(database, target));
    ASSERT_TRUE(QFile::link(target, database));
    const FileState before = FileState::of(target);

    TConverter& converter = started ? *started : *(started = std::make_unique<TConverter>(view, program.cur()));
    ASSERT_TRUE(converter.FormCreate());
    converter.databasePicked(database);
    EXPECT_EQ(converter.databaseName(), target);
    EXPECT_TRUE(view.log.contains(QString("%1 is a symbolic link to %2: Recodex converts %2 in its own folder, and the "
                                          "link keeps naming it.")
                                      .arg(database, target)))
        << view.log.join('\n').toStdString();

    ASSERT_EQ(converter.click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_EQ(QFileInfo(database).symLinkTarget(), target);
    EXPECT_NE(FileState::of(target).inode, before.inode);
    EXPECT_EQ(FileState::of(target + "~").inode, before.inode);
    EXPECT_TRUE(FileState::of(target + ".original").bytes == before.bytes);
    EXPECT_EQ(filesBeside(), QStringList{QFileInfo(database).fileName()});
    EXPECT_EQ(names(target), kNames);
}

// A record of a rebuild that cannot be read stops steps 4 and 5 before they
// change anything; it is left for a person to look at.
TEST_F(StepSafetyTest, UnusableRecordOfARebuildStopsTheStepsAndChangesNothing)
{
    const QString journal = database + ".rebuild.json";
    ASSERT_NO_FATAL_FAILURE(writeFile(journal, "{\"format\": 1, \"step\": 4, \"phase\": \"restor"));
    const FileState before = FileState::of(database);
    for (const Step step : {Step::Clean, Step::Restore}) {
        SCOPED_TRACE(TConverter::stepInfo(step).name);
        view.errors.clear();
        EXPECT_EQ(start().click(step), StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].startsWith(journal + ", the record of an interrupted rebuild, cannot be used"))
            << view.errors[0].toStdString();
        EXPECT_TRUE(calls().isEmpty());
        EXPECT_EQ(FileState::of(database).inode, before.inode);
        EXPECT_TRUE(QFileInfo::exists(journal));
    }
}

// quorra.sql holds every row: it is its owner's alone, also when the file it
// replaces was readable by everyone.
TEST_F(StepSafetyTest, DataScriptIsReadableByItsOwnerOnly)
{
    const QString script = dataDir + "quorra.sql";
    ASSERT_NO_FATAL_FAILURE(writeFile(script, "-- an earlier script\n"));
    ASSERT_TRUE(
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(start().click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(FileState::of(script).bytes.contains("INSERT INTO \"CUSTOMERS\""));
}

// A real SIGTERM while the restore's script runs: the script stops at once
// (the engine's break, or the check between statements), the restore is
// rolled back, the keys and triggers are back, and the error says what
// stopped the step and what the database holds.
TEST_F(StepSafetyTest, SignalDuringTheRestoreRollsItBackAndPutsTheKeysBack)
{
    QStringList statements{
        "CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY)",
        "CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY, PARENT_ID INTEGER REFERENCES PARENT, NOTE VARCHAR(30))",
        "CREATE TRIGGER CHILD_BI FOR CHILD ACTIVE BEFORE INSERT AS BEGIN NEW.NOTE = UPPER(NEW.NOTE); END",
        "INSERT INTO PARENT VALUES (1)",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
        "INSERT INTO CHILD VALUES (:I, 1, 'row'); I = I + 1; END END"};
    createDatabase(database, statements);
    ASSERT_EQ(start().click(Step::Backup), StepOutcome::Done) << view.errors.join('\n').toStdString();
    started.reset();
    {
        TFbConnection db;
        testing::configureConnection(db, database, "ISO8859_1", false);
        db.Connect();
        db.ExecuteDirect("DELETE FROM CHILD WHERE ID >= 100");
        db.Disconnect();
    }
    const QStringList keys = keysAndTriggers();
    ASSERT_EQ(keys.size(), 2) << keys.join(' ').toStdString();
    const auto children = [this] {
        TFbConnection db;
        testing::configureConnection(db, database, "ISO8859_1", false);
        db.Connect();
        const QString count = testing::column(db, "SELECT COUNT(*) FROM CHILD").value(0);
        db.Disconnect();
        return count;
    };
    ASSERT_EQ(children(), "100");

    InstallConversionStop();
    bool raised = false;
    view.onRestoreProgress = [&raised](int percent) {
        if (raised || percent < 30)
            return;
        raised = true;
        // To the process, as a shell's kill or a terminal's Ctrl-C sends it.
        ::kill(::getpid(), SIGTERM);
        // The request reaches the program through its own thread: the next
        // statement is the first to see it.
        const QDeadlineTimer deadline(20000);
        while (!StopRequested() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
    };
    EXPECT_EQ(start().click(Step::Restore), StepOutcome::Failed);
    ASSERT_TRUE(raised);
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].startsWith("Stopped by SIGTERM during step 5 (restore data). "))
        << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains("the restore was rolled back, the database holds what it held before"))
        << view.errors[0].toStdString();
    EXPECT_TRUE(view.log.contains(view.errors[0])) << view.log.join('\n').toStdString();
    EXPECT_FALSE(view.log.contains("restore succeed!"));
    EXPECT_LT(view.restoreProgress, 100);
    started.reset();
    EXPECT_EQ(children(), "100");
    EXPECT_EQ(keysAndTriggers(), keys);
    EXPECT_FALSE(QFileInfo::exists(SetAsideFileName(database)));

    // The next restore, without a stop, runs whole.
    ResetStopRequest();
    view.onRestoreProgress = nullptr;
    view.errors.clear();
    EXPECT_EQ(start().click(Step::Restore), StepOutcome::Done) << view.errors.join('\n').toStdString();
    started.reset();
    EXPECT_EQ(children(), "3000");
}

// A real SIGTERM while a statement runs cancels it at once ("operation was
// cancelled"), and the attachment stays usable for the rollback: the client
// library's own handler, which would shut the attachment down, is not in
// the way.
TEST_F(StepSafetyTest, SignalCancelsTheStatementInProgress)
{
    InstallConversionStop();
    TFbConnection db;
    testing::configureConnection(db, database, "ISO8859_1", false);
    db.Connect();
    const QString endless = "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 500000000) DO I = I + 1; END";
    std::atomic<bool> signalled{false};
    std::thread watcher([&] {
        // Sent once the statement is seen running, not after a guessed time.
        TFbConnection look;
        testing::configureConnection(look, database, "ISO8859_1", false);
        look.Connect();
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !signalled) {
            const QString running = testing::column(
                                        look, "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                                              "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING "
                                              "'WHILE (I < 500000000)'")
                                        .value(0);
            // The monitoring tables hold still within a transaction.
            if (look.InTransaction())
                look.Commit();
            if (running != "0") {
                signalled = true;
                ::kill(::getpid(), SIGTERM);
            } else {
                QThread::msleep(20);
            }
        }
        look.Disconnect();
    });
    QString message;
    try {
        db.ExecuteDirect(endless);
    } catch (const EFbError& e) {
        message = e.message();
    }
    watcher.join();
    ASSERT_TRUE(signalled) << "the statement was never seen running";
    EXPECT_TRUE(message.contains("operation was cancelled")) << message.toStdString();
    EXPECT_EQ(StopSignal(), SIGTERM);
    db.Rollback();
    EXPECT_EQ(testing::column(db, "SELECT 1 FROM RDB$DATABASE"), QStringList{"1"});
    db.Disconnect();
    ResetStopRequest();
}

} // namespace
} // namespace recodex
