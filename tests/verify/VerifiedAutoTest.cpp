// "auto" as the window and the command line run it: the check before step 1
// stops a conversion that would fail before anything is touched, and the
// verification after step 5 writes its line into the log or fails the run
// when the converted database does not read as the kept original.
#include "support/RebuildFixture.h"
#include "verify/VerifiedAuto.h"

namespace recodex {
namespace {

using testing::kInstalledGbak;
using testing::kInstalledGfix;

class VerifiedAutoTest : public testing::RebuildFixture {
protected:
    TConverter& startGuarded()
    {
        writeSettings(recorder("gfix", kInstalledGfix), recorder("gbak", kInstalledGbak));
        TConverter& converter = start();
        converter.setAutoGuard(&guard);
        return converter;
    }

    bool logHas(const QString& text) const
    {
        for (const QString& line : view.log)
            if (line.contains(text))
                return true;
        return false;
    }

    TVerifiedAuto guard;
};

TEST_F(VerifiedAutoTest, CheckThatFindsAnErrorStopsAutoBeforeStepOne)
{
    // As UTF8 a column holds at most 8,191 characters: step 3 would fail.
    createDatabase(database, {"CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(9000))",
                              "INSERT INTO NOTES VALUES (1, 'Müller')"});
    const testing::FileState before = testing::FileState::of(database);
    TConverter& converter = startGuarded();

    EXPECT_EQ(converter.click(Step::Auto), StepOutcome::Failed);
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors.constFirst().contains("Nothing was changed.")) << view.errors.constFirst().toStdString();
    EXPECT_TRUE(logHas("Column too long for UTF8: column NOTES.TXT")) << view.log.join('\n').toStdString();
    EXPECT_TRUE(logHas("1 error, 0 warnings")) << view.log.join('\n').toStdString();
    EXPECT_FALSE(logHas("succeed!"));
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
    EXPECT_TRUE(keptOriginals().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(backupFile));
    EXPECT_EQ(testing::FileState::of(database).inode, before.inode);
}

TEST_F(VerifiedAutoTest, AutoEndsWithTheVerificationOfTheKeptOriginal)
{
    TConverter& converter = startGuarded();
    ASSERT_EQ(converter.click(Step::Auto), StepOutcome::Done) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty());
    EXPECT_TRUE(logHas("nothing blocks the conversion")) << view.log.join('\n').toStdString();
    // The verification ends the run; only the times of it and of the whole run follow.
    ASSERT_GE(view.log.size(), 3);
    EXPECT_EQ(view.log.at(view.log.size() - 3), "verified: 1 table, 4 rows, 0 differences");
    EXPECT_TRUE(view.log.at(view.log.size() - 2).startsWith("verification: "));
    EXPECT_TRUE(view.log.constLast().startsWith("auto: "));
    EXPECT_TRUE(logHas("check: ")) << view.log.join('\n').toStdString();

    // The same comparison fails the run when a value did not come through.
    const QStringList kept = keptOriginals();
    ASSERT_EQ(kept.size(), 1);
    const QString original = dataDir + kept.constFirst();
    {
        TFbConnection db;
        testing::configureConnection(db, original, "ISO8859_1", false);
        db.Connect();
        db.ExecuteDirect(QString::fromUtf8("UPDATE CUSTOMERS SET NAME = 'Zoë' WHERE ID = 3"));
        db.Disconnect();
    }
    view.log.clear();
    try {
        guard.AfterLastStep(converter, original);
        ADD_FAILURE() << "a difference passed the verification";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("1 difference")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(original)) << e.message().toStdString();
    }
    EXPECT_TRUE(logHas(QString::fromUtf8("Zoë"))) << view.log.join('\n').toStdString();
}

} // namespace
} // namespace recodex
