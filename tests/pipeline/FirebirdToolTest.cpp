// The tools take the user name and password from their environment, which is
// the only way RunFirebirdTool passes them: shown for the gfix and gbak of
// Debian's 3.0 and, when the environment names them, of 2.5 and 5.0. A
// credential the release refuses makes the tool fail, the right one lets it
// work, and a restore belongs to the user it ran as.
#include "pipeline/FirebirdTool.h"
#include "support/RebuildFixture.h"
#include "support/FirebirdReleases.h"

#include <QProcess>

namespace recodex {
namespace {

using testing::kInstalledGbak;
using testing::kInstalledGfix;

struct Credentials {
    QString user, password;
};

struct ReleaseTools {
    QString name, gfix, gbak, isql, client;
    Credentials good, refused;
    bool ownerFollowsUser; // 2.5 knows only the users of its security database
};

class FirebirdToolTest : public testing::RebuildFixture {
protected:
    // A database made by the release's own isql.
    QString databaseOf(const ReleaseTools& tools)
    {
        // Both files are named after the release, so the releases never share a file: "fb25" gives
        // fb25.fdb in dataDir and fb25.sql in the program directory.
        const QString path = dataDir + tools.name + ".fdb";
        QFile script(program.cur() + tools.name + ".sql");
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("CREATE DATABASE '%1' USER '%2' PASSWORD '%3';\n"
                             "CREATE TABLE T (X INTEGER); COMMIT;\n")
                         .arg(path, tools.good.user, tools.good.password)
                         .toUtf8());
        script.close();
        QProcess isql;
        isql.start(tools.isql, {"-q", "-i", script.fileName()});
        // The result of the wait is not checked. The only check is that the database file exists,
        // and isql's error output is shown when it does not.
        isql.waitForFinished(60000);
        EXPECT_TRUE(QFile::exists(path)) << isql.readAllStandardError().toStdString();
        return path;
    }

    static ToolResult run(const QString& program, const QStringList& arguments, const Credentials& as)
    {
        // The arguments carry no -user or -password, so a tool can get past a credential check
        // only through what RunFirebirdTool puts in its environment.
        return RunFirebirdTool({program, arguments, as.user, as.password}, {});
    }

    void check(const ReleaseTools& tools)
    {
        SCOPED_TRACE(tools.name.toStdString());
        const QString db = databaseOf(tools);
        const QString fbk = program.cur() + tools.name + ".fbk";
        const QString restored = dataDir + tools.name + "-restored.fdb";

        // Each gfix run, full validation and then mend, goes first with the refused pair, which
        // must fail, and then with the good pair, which must succeed. This shows that the
        // credential decides the outcome.
        for (const QStringList& arguments : {QStringList{"-v", "-full", db}, QStringList{"-mend", db}}) {
            EXPECT_FALSE(run(tools.gfix, arguments, tools.refused).succeeded()) << arguments.join(' ').toStdString();
            const ToolResult ok = run(tools.gfix, arguments, tools.good);
            EXPECT_TRUE(ok.succeeded()) << ok.tail.join('\n').toStdString();
        }
        EXPECT_FALSE(run(tools.gbak, {"-b", db, fbk}, tools.refused).succeeded());
        // -g and -v are added only to the good backup. The ASSERT ends the check here because the
        // restore below needs this fbk.
        const ToolResult backup = run(tools.gbak, {"-g", "-b", "-v", db, fbk}, tools.good);
        ASSERT_TRUE(backup.succeeded()) << backup.tail.join('\n').toStdString();

        // Where the owner follows the user, the restore runs as ALICE rather than the good user.
        // The owner read back can then only come from the restoring user.
        const Credentials restorer = tools.ownerFollowsUser ? Credentials{"ALICE", "x"} : tools.good;
        // Only the release with ownerFollowsUser false gets a refused restore attempt.
        if (!tools.ownerFollowsUser) {
            EXPECT_FALSE(run(tools.gbak, {"-c", fbk, restored}, tools.refused).succeeded());
        }
        const ToolResult restore = run(tools.gbak, {"-c", "-v", fbk, restored}, restorer);
        ASSERT_TRUE(restore.succeeded()) << restore.tail.join('\n').toStdString();
        if (tools.ownerFollowsUser) {
            // The connection goes through the release's own client library, so MON$OWNER is read
            // as that release wrote it. Exactly one row, ALICE, is expected.
            TFbConnection check;
            testing::configureConnection(check, restored, "NONE", false);
            check.SetOption("ClientLibrary", tools.client);
            check.Connect();
            EXPECT_EQ(testing::column(check, "SELECT TRIM(MON$OWNER) FROM MON$DATABASE"), QStringList{"ALICE"});
            check.Disconnect();
        }
    }
};

TEST_F(FirebirdToolTest, InstalledReleaseReadsTheCredentialsFromTheEnvironment)
{
    // For this release the good and refused pairs differ only in the user name and share the
    // password.
    check({.name = "fb30",
           .gfix = kInstalledGfix,
           .gbak = kInstalledGbak,
           .isql = "isql-fb",
           .client = testing::kInstalledClient,
           .good = {"SYSDBA", "any"},
           .refused = {"NOBODY", "any"},
           .ownerFollowsUser = true});
}

TEST_F(FirebirdToolTest, Firebird25ReadsTheCredentialsFromTheEnvironment)
{
    // The check runs only for a release that RECODEX_REQUIRE_RELEASE accepts. Here the refused
    // pair keeps SYSDBA and changes only the password.
    const testing::FirebirdRelease fb = testing::firebird25();
    RECODEX_REQUIRE_RELEASE(fb);
    check({.name = "fb25",
           .gfix = fb.gfix,
           .gbak = fb.gbak,
           .isql = fb.isql,
           .client = fb.clientLibrary,
           .good = {"SYSDBA", "masterkey"},
           .refused = {"SYSDBA", "wrong"},
           .ownerFollowsUser = false});
}

TEST_F(FirebirdToolTest, Firebird50ReadsTheCredentialsFromTheEnvironment)
{
    // Like the installed release, 5.0 is given pairs that differ in the user name and owner
    // checking, so its restore also runs as ALICE.
    const testing::FirebirdRelease fb = testing::firebird50();
    RECODEX_REQUIRE_RELEASE(fb);
    check({.name = "fb50",
           .gfix = fb.gfix,
           .gbak = fb.gbak,
           .isql = fb.isql,
           .client = fb.clientLibrary,
           .good = {"SYSDBA", "any"},
           .refused = {"NOBODY", "any"},
           .ownerFollowsUser = true});
}

} // namespace
} // namespace recodex
