// Steps on a database of Firebird 2.5 (ODS 11.2) with the settings pointing
// at 2.5's embedded engine and tools, while db_final runs on fb/'s release
// in the same process; and a wrong password, which 2.5 checks where 3.0 and
// later do not.
#include "support/RebuildFixture.h"
#include "support/FirebirdReleases.h"

#include <QProcess>

namespace recodex {
namespace {

using testing::FileState;
using testing::kNames;

class LegacySourceTest : public testing::RebuildFixture {
protected:
    void SetUp() override
    {
        RebuildFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        legacy = testing::firebird25();
        RECODEX_REQUIRE_RELEASE(legacy);
        createLegacy25Database();
    }

    // The accented names of the fixture in a database that 2.5's own isql
    // creates (at an ASCII path, then renamed to the fixture's).
    void createLegacy25Database()
    {
        const QString made = program.cur() + "made25.fdb";
        QString script = QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey' "
                                        "DEFAULT CHARACTER SET ISO8859_1;\n"
                                        "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n")
                             .arg(made);
        for (int i = 0; i < kNames.size(); ++i)
            script += QStringLiteral("INSERT INTO CUSTOMERS VALUES (%1, '%2');\n").arg(i).arg(kNames[i]);
        QFile file(program.cur() + "create25.sql");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toLatin1());
        file.close();
        QProcess isql;
        isql.start(legacy.isql, {"-q", "-ch", "ISO8859_1", "-i", file.fileName()});
        ASSERT_TRUE(isql.waitForFinished(60000));
        ASSERT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString();
        QFile::remove(database);
        ASSERT_TRUE(QFile::rename(made, database));
    }

    testing::FirebirdRelease legacy;
};

// Step 1 rebuilds with 2.5's own gfix and gbak (the credentials in their
// environment): the database keeps 2.5's on-disk structure and its text,
// through 2.5's engine in this process beside fb/'s connected db_final.
TEST_F(LegacySourceTest, StepOneRebuildsWithTheReleasesOwnTools)
{
    writeSettings(recorder("gfix", legacy.gfix), recorder("gbak", legacy.gbak), "masterkey", "SYSDBA",
                  legacy.clientLibrary);
    const FileState before = FileState::of(database);
    TConverter& converter = start();
    ASSERT_TRUE(converter.fbFolderConnection().Connected());
    ASSERT_EQ(converter.click(Step::PreConvert), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_EQ(view.log.last(), "pre convert succeed!");
    EXPECT_EQ(calls(), QStringList({validateCall(), mendCall(), backupCall(), restoreCall()}));
    EXPECT_EQ(linesOf(envLog), QStringList(4, "SYSDBA|masterkey"));
    EXPECT_TRUE(converter.fbFolderConnection().Connected());
    started.reset();

    EXPECT_NE(FileState::of(database).inode, before.inode);
    EXPECT_EQ(names(database + ".original", legacy.clientLibrary), kNames);
    const TOdsVersion ods = odsOf(database, legacy.clientLibrary);
    EXPECT_EQ(ods.Major, 11);
    EXPECT_EQ(ods.Minor, 2);
    EXPECT_EQ(names(database, legacy.clientLibrary), kNames);
}

// The built-in default password, right for 3.0 and 5.0, is refused by 2.5:
// each step that meets it stops at once with the engine's words and advice
// naming the setting, changes nothing and starts no tool.
TEST_F(LegacySourceTest, WrongPasswordIsAClearErrorNamingTheSetting)
{
    writeSettings(recorder("gfix", legacy.gfix), recorder("gbak", legacy.gbak), "quillbowl", "SYSDBA",
                  legacy.clientLibrary);
    const FileState before = FileState::of(database);
    TConverter& converter = start();
    for (Step step : {Step::PreConvert, Step::Utf8, Step::Clean}) {
        SCOPED_TRACE(TConverter::stepInfo(step).name);
        view.errors.clear();
        view.log.clear();
        EXPECT_EQ(converter.click(step), StepOutcome::Failed);
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].contains("user name and password are not defined")) << view.errors[0].toStdString();
        EXPECT_TRUE(view.errors[0].contains("check the keys username and password in settings.ini"))
            << view.errors[0].toStdString();
        EXPECT_TRUE(view.log.join('\n').contains("check the keys username and password in settings.ini"))
            << view.log.join('\n').toStdString();
        EXPECT_FALSE(view.log.join('\n').contains("quillbowl"));
    }
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
    EXPECT_EQ(FileState::of(database).inode, before.inode);
    EXPECT_EQ(FileState::of(database).bytes, before.bytes);
}

} // namespace
} // namespace recodex
