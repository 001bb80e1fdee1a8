// The temporary backup of a rebuild belongs to one run at a time: a second
// run (another Recodex process converting another database from the same
// program directory) takes the next free name, and a lock whose process is
// gone is free again.
#include "pipeline/BackupFileLock.h"
#include "support/ProcessProbe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <optional>

namespace recodex {
namespace {

TEST(BackupFileLockTest, RunsAtOnceGetFilesOfTheirOwnAndAFreedNameIsTakenAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    std::optional<TBackupFileLock> first(std::in_place, folder);
    const TBackupFileLock second(folder);
    EXPECT_EQ(first->path(), folder + "tmp.fbk");
    EXPECT_EQ(second.path(), folder + "tmp-2.fbk");
    {
        const TBackupFileLock third(folder);
        EXPECT_EQ(third.path(), folder + "tmp-3.fbk");
    }
    first.reset();
    EXPECT_FALSE(QFile::exists(folder + "tmp.fbk.lock"));
    const TBackupFileLock again(folder);
    EXPECT_EQ(again.path(), folder + "tmp.fbk");
}

TEST(BackupFileLockTest, ALockLeftByAProcessThatIsGoneIsFree)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "not yet shown on Windows: under Wine the lock of an ended process was still taken as held "
                    "(the next run then takes tmp-2.fbk)";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    QProcess gone;
    // The tests' stand-in program, which ends at once on every platform; its
    // path comes from this program's folder, which Qt knows once it has an
    // application object.
    int argc = 1;
    char name[] = "pipeline_tests";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr)
        app.emplace(argc, argv);
    gone.start(testing::standInProgram(), {QStringLiteral("exit:0")});
    ASSERT_TRUE(gone.waitForStarted(30000));
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(30000));
    QFile lock(folder + "tmp.fbk.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + "\nrecodex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    const TBackupFileLock taken(folder);
    EXPECT_EQ(taken.path(), folder + "tmp.fbk");
}

} // namespace
} // namespace recodex
