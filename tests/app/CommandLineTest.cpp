// The command line as a user runs it: the program is copied into a temporary
// program directory (so that settings.ini and fb/ are the test's own) and run
// as a process; its output is compared line by line. Also the step list.
#include "app/CommandLine.h"
#include "pipeline/BuildConfig.h"
#include "support/CopiedProgram.h"
#include "support/ProgramDirFixture.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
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
        ASSERT_TRUE(
            QFile::link(QFileInfo(builtFb + "libfbclient.so").symLinkTarget(), program.fbPath("libfbclient.so")));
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
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(lines(r.err), QStringList({"recodex: select DB"}));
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
    EXPECT_TRUE(out.at(out.size() - 2).startsWith("step 1: ")) << out.join('\n').toStdString();
    EXPECT_TRUE(r.out.contains(QString("The untouched original is kept as %1.original (").arg(db->path()).toUtf8()))
        << r.out.toStdString();
    EXPECT_EQ(lines(r.err), QStringList({"recodex: backing up table CUSTOMERS", "recodex: restoring table CUSTOMERS"}));
    EXPECT_TRUE(QFileInfo::exists(db->path() + "~"));
    EXPECT_FALSE(QFileInfo::exists(program.cur() + "tmp.fbk"));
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
    const ProcessRun r = testing::runProgram(script, program.cur(),
                                             {"-qec",
                                              QString("'%1' convert --steps 1 '%2'").arg(executable, db->path()),
                                              "/dev/null"},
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

// Steps 2 and 5 off a terminal: the log on standard output, one plain line
// per table the backup writes on standard error, no progress bar; a restore
// in which a statement fails is an error (exit status 1) that says how many.
TEST_F(CommandLineTest, BackupNamesEachTableAndAFailedRestoreExitsWithOne)
{
    addBuiltFb();
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    ProcessRun r = run({"convert", "--steps", "2,5", db->path()});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    EXPECT_EQ(lines(r.err), QStringList{"recodex: backing up table 1/1 CUSTOMERS"});
    EXPECT_TRUE(lines(r.out).contains("backup succeed!"));
    EXPECT_TRUE(lines(r.out).contains("restore succeed!"));

    const QString script = QFileInfo(db->path()).path() + "/quorra.sql";
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(bytes.contains("VALUES (1, "));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.replace("VALUES (1, ", "VALUES ('one', "));
    file.close();
    r = run({"convert", "--steps", "5", db->path()});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_TRUE(r.err.contains("recodex: 1 of 2 statements failed; the restore was rolled back"))
        << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("restore succeed!"));
    auto connection = db->connection();
    connection->Connect();
    EXPECT_EQ(testing::column(*connection, "SELECT NAME FROM CUSTOMERS"), QStringList{"Jürgen Müller"});
    connection->Disconnect();
}

// On a terminal the backup shows the table, its number and its share on the
// progress bar, and the restore the share of the script.
TEST_F(CommandLineTest, ProgressBarOnATerminalFollowsTheBackupAndTheRestore)
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    addBuiltFb();
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    const ProcessRun r = testing::runProgram(script, program.cur(),
                                             {"-qec",
                                              QString("'%1' convert --steps 2,5 '%2'").arg(executable, db->path()),
                                              "/dev/null"},
                                             {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.exitCode, kExitOk) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\rstep 2/5 [########............] backup table 1/1 CUSTOMERS 100%\x1b[K"))
        << r.out.toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(r.out).contains(QRegularExpression("\rstep 5/5 \\[#{20}\\] restore [1-9][0-9]?%\x1b\\[K")))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("recodex: backing up")) << "plain progress lines on a terminal";
    EXPECT_TRUE(r.out.contains("\r\x1b[Krestore succeed!")) << r.out.toStdString();
}

// A restore killed in the middle of its script leaves the rows as they were
// (the transaction never committed) and its keys and triggers set aside, as
// the list beside the database says; the next restore puts them back first
// and then runs the script whole.
TEST_F(CommandLineTest, RestoreKilledMidScriptIsPutRightByTheNextOne)
{
    addBuiltFb();
    testing::TestDatabase db(QStringLiteral("ISO8859_1"), QStringLiteral("big"));
    RECODEX_REQUIRE_DATABASE(db);
    constexpr int kRows = 200000;
    db.execute({"CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY)",
                "CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY, PARENT_ID INTEGER NOT NULL REFERENCES PARENT "
                "ON DELETE CASCADE, NOTE VARCHAR(30))",
                "INSERT INTO PARENT VALUES (1)",
                QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                        "INSERT INTO CHILD VALUES (:I, 1, 'row ' || :I); I = I + 1; END END")
                    .arg(kRows),
                "CREATE TRIGGER CHILD_BI FOR CHILD ACTIVE BEFORE INSERT AS BEGIN NEW.NOTE = 'trigger'; END"});
    ProcessRun r = run({"convert", "--steps", "2", db.path()});
    ASSERT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    db.execute({"DELETE FROM CHILD WHERE ID >= 1000"});

    const QString setAside = db.path() + ".set-aside.json";
    const auto state = [&db] {
        auto c = db.connection();
        c->Connect();
        const QStringList values{
            testing::column(*c, "SELECT COUNT(*) FROM CHILD").value(0),
            testing::column(*c,
                            "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")
                .value(0),
            testing::column(*c, "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'CHILD_BI'")
                .value(0),
            testing::column(*c, "SELECT COUNT(*) FROM CHILD WHERE NOTE = 'trigger'").value(0)};
        c->Disconnect();
        return values;
    };
    ASSERT_EQ(state(), QStringList({"1000", "1", "0", "0"}));
    // Forced writes on, as Firebird creates a database: the reload switches
    // them off, and the killed one leaves them off with its note.
    const QString writesNote = db.path() + ".forced-writes";
    const auto forcedWrites = [&db](const QString& mode) {
        auto c = db.connection();
        if (!mode.isEmpty())
            c->SetOption("ForcedWrites", mode);
        c->Connect();
        const bool on = c->ForcedWrites();
        c->Disconnect();
        return on;
    };
    ASSERT_TRUE(forcedWrites("True"));

    QProcess restore;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    restore.setProcessEnvironment(env);
    restore.setWorkingDirectory(program.cur());
    restore.start(executable, {"convert", "--steps", "5", db.path()});
    ASSERT_TRUE(restore.waitForStarted());
    // Killed as soon as it says it set the keys aside: the next thing it does
    // is the script's transaction, far too long to end first.
    const QByteArray setAsideLine = "set aside 1 foreign key and 1 trigger for the reload, listed in " +
                                    setAside.toUtf8();
    QByteArray killedLog;
    while (!killedLog.contains(setAsideLine) && (restore.waitForReadyRead(-1) || restore.bytesAvailable() > 0))
        killedLog += restore.readAllStandardOutput();
    ASSERT_TRUE(killedLog.contains(setAsideLine))
        << "the restore ended before it set anything aside: " << killedLog.toStdString();
    ASSERT_EQ(restore.state(), QProcess::Running) << "the restore ended before it could be killed";
    EXPECT_TRUE(QFileInfo::exists(setAside));
    restore.kill();
    ASSERT_TRUE(restore.waitForFinished(30000));
    killedLog += restore.readAllStandardOutput();
    EXPECT_FALSE(killedLog.contains("restore succeed!"));

    // Rows as before, the key dropped, the trigger inactive, the list there.
    EXPECT_EQ(state(), QStringList({"1000", "0", "1", "0"}));
    EXPECT_TRUE(QFileInfo::exists(setAside));
    EXPECT_TRUE(QFileInfo::exists(writesNote));
    EXPECT_FALSE(forcedWrites(QString()));

    r = run({"convert", "--steps", "5", db.path()});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    const QStringList out = lines(r.out);
    const qsizetype at = out.indexOf("putting back what an earlier restore left set aside, listed in " + setAside);
    ASSERT_GE(at, 0) << r.out.toStdString();
    EXPECT_EQ(out.mid(at + 1, 4),
              QStringList({"put back 1 foreign key and 1 trigger",
                           "forced writes put back on, which an earlier restore left off (noted in " + writesNote + ")",
                           "forced writes off for the reload, noted in " + writesNote + " until they are back on",
                           "set aside 1 foreign key and 1 trigger for the reload, listed in " + setAside}));
    EXPECT_EQ(out.last(8).first(3), QStringList({"put back 1 foreign key and 1 trigger",
                                                 "statistics recomputed for 3 indexes", "forced writes back on"}));
    EXPECT_TRUE(out.last(8)[3].startsWith("step 5: ")) << r.out.toStdString();
    EXPECT_EQ(out.last(4), QStringList({"restore succeed!", separatorLine(), "disconnected", separatorLine()}));
    EXPECT_EQ(state(), QStringList({QString::number(kRows), "1", "0", "0"}));
    EXPECT_FALSE(QFileInfo::exists(setAside));
    EXPECT_FALSE(QFileInfo::exists(writesNote));
    EXPECT_TRUE(forcedWrites(QString()));
}

// settings.ini that cannot be read (a folder in its place, a link that leads
// round in a circle) stops the run after the start-up, before any step: no
// check, no kept original, nothing but the error.
TEST_F(CommandLineTest, UnreadableSettingsStopBeforeAnyStep)
{
    ASSERT_NO_FATAL_FAILURE(addBuiltFb());
    if (IsSkipped())
        return;
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    struct Case {
        const char* name;
        std::function<bool()> make;
    };
    const QString settings = program.settingsPath();
    for (const Case& c : {Case{"a folder", [&] { return QDir().mkdir(settings); }},
                          Case{"a link to itself", [&] { return QFile::link(settings, settings); }}}) {
        SCOPED_TRACE(c.name);
        QDir(settings).removeRecursively();
        QFile::remove(settings);
        ASSERT_TRUE(c.make());
        const ProcessRun r = run({"convert", db->path()});
        EXPECT_EQ(r.exitCode, kExitFailed);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("recodex: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("The settings file " + settings.toUtf8() + " cannot be read, so no step runs"))
            << r.err.toStdString();
        EXPECT_EQ(QDir(db->folder()).entryList(QDir::Files), QStringList{"shop.fdb"});
    }
    QFile::remove(settings);
}

// Several databases in one run, one of them not a database at all: each is
// converted in turn, the broken one fails without stopping the others, and
// the summary names each with its result, on standard output and as a page.
TEST_F(CommandLineTest, ManyDatabasesGoOnAfterAFailureAndEndWithASummary)
{
    addBuiltFb();
    const auto first = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*first);
    const auto last = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*last);
    const QString broken = first->folder() + "/broken.fdb";
    QFile garbage(broken);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a database\n");
    garbage.close();
    const QString list = program.cur() + "databases.txt";
    QFile listFile(list);
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(("# the rest\n\n" + broken + "\n" + last->path() + "\n").toUtf8());
    listFile.close();

    const ProcessRun r = run({"convert", first->path(), "--list", list});
    EXPECT_EQ(r.exitCode, kExitFailed) << r.err.toStdString();
    const QStringList out = lines(r.out);
    const qsizetype at = out.indexOf("Summary: 2 of 3 databases converted, 1 failed");
    ASSERT_GE(at, 0) << r.out.toStdString();
    ASSERT_GE(out.size(), at + 5) << r.out.toStdString();
    const QRegularExpression ok(
        R"(^ok +\d+\.\d s  1 table, 1 row  (\S+)  reports: (\S+)\.check\.html, (\S+)\.verify\.html$)");
    for (const auto& [line, db] : {std::pair{out.at(at + 1), first->path()}, std::pair{out.at(at + 3), last->path()}}) {
        const QRegularExpressionMatch m = ok.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_EQ(m.captured(1), db);
        EXPECT_TRUE(QFileInfo::exists(db + ".verify.html"));
    }
    EXPECT_TRUE(out.at(at + 2).startsWith("FAILED ")) << out.at(at + 2).toStdString();
    EXPECT_TRUE(out.at(at + 2).contains(broken + "  reports: " + broken + ".check.html  The check"))
        << out.at(at + 2).toStdString();
    EXPECT_EQ(out.at(at + 4), "The summary is also in " + program.cur() + "recodex-summary.html");
    QFile page(program.cur() + "recodex-summary.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("3 databases, 1 failed")) << html.toStdString();
    EXPECT_EQ(html.count("<tr class=\"failed\">"), 1);
    EXPECT_TRUE(r.err.contains(("recodex: database 3 of 3: " + last->path() + "\n").toUtf8())) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(program.cur() + "tmp.fbk"));
    EXPECT_FALSE(QFileInfo::exists(program.cur() + "tmp.fbk.lock"));
}

// Installed as the package lays it out (bin/recodex, share/recodex/main.fdb),
// the program writes nothing beside itself: settings.ini and fb/ (pointing at
// the installed Firebird) are made in the user's configuration folder.
TEST_F(CommandLineTest, InstalledProgramKeepsItsFilesInTheUsersFolders)
{
    if (!testing::ProgramDirFixture::clientLibraryInstalled())
        GTEST_SKIP() << "no installed client library at " << testing::kInstalledClient;
    const QString root = program.cur() + "root";
    ASSERT_TRUE(QDir().mkpath(root + "/usr/bin") && QDir().mkpath(root + "/usr/share/recodex"));
    ASSERT_TRUE(QFile::copy(executable, root + "/usr/bin/recodex"));
    ASSERT_TRUE(QFile::copy(builtFb + "main.fdb", root + "/usr/share/recodex/main.fdb"));
    const auto db = legacyDatabase();
    RECODEX_REQUIRE_DATABASE(*db);
    const QString config = root + "/home/.config";
    const ProcessRun r = testing::runProgram(root + "/usr/bin/recodex", db->folder(),
                                             {"convert", "--steps", "1", db->path()},
                                             {{"LANG", "C.UTF-8"},
                                              {"HOME", root + "/home"},
                                              {"XDG_CONFIG_HOME", config},
                                              {"XDG_CACHE_HOME", root + "/home/.cache"}});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("pre convert succeed!")) << r.out.toStdString();
    EXPECT_EQ(QDir(root + "/usr/bin").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"recodex"});
    EXPECT_TRUE(QFileInfo(config + "/recodex/settings.ini").isFile());
    EXPECT_TRUE(QFileInfo(config + "/recodex/fb/main.fdb").isFile());
    EXPECT_EQ(QFileInfo(config + "/recodex/fb/gbak").symLinkTarget(), "/usr/bin/gbak");
    EXPECT_EQ(QFileInfo(config + "/recodex").permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(QDir(root + "/home/.cache/recodex").exists());
    EXPECT_FALSE(QFileInfo::exists(root + "/home/.cache/recodex/tmp.fbk"));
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
                      UsageCase{"MissingList", {"convert", "--list", "no-such-list.txt"}, "cannot read the list"},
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
    EXPECT_TRUE(
        help.out.contains("recodex convert [--steps LIST] [--list FILE] [--keep-nulls] [--all-text] DATABASE...\n"));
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
