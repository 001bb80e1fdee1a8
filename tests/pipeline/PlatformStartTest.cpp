// What the platform gives the start-up and the rebuild, without a Firebird
// engine: the defaults a first start writes into settings.ini and the paths
// of the fb sub-directory (Windows: the paths of an installed Firebird 2.5 and
// fb\fbclient.dll with backslashes), and the look for another program that
// holds a database file open (Windows: whether the file opens without
// sharing; Linux: the open files of every process).
#include "pipeline/BuildConfig.h"
#include "pipeline/Converter.h"
#include "pipeline/DatabaseInUse.h"
#include "support/ProgramDirFixture.h"
#include "support/RecordingView.h"
#include "process/RunAndWait.h"
#include "support/ProcessProbe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace recodex {
namespace {

using testing::ProgramDirFixture;
using testing::RecordingView;

#ifdef Q_OS_WIN
const char* const kDefaults[] = {
    "AllText=false",
    "NoneCharset=",
    "gfix=C:\\Program Files\\Firebird\\Firebird_2_5\\bin\\gfix.exe",
    "gbak=C:\\Program Files\\Firebird\\Firebird_2_5\\bin\\gbak.exe",
    "Charset=ISO8859_1",
    "library=C:\\Program Files\\Firebird\\Firebird_2_5\\bin\\fbclient.dll",
};
const char* const kFbClient = "fb\\fbclient.dll";
#else
const char* const kDefaults[] = {
    "AllText=false",      "NoneCharset=",      "gfix=/usr/bin/gfix",
    "gbak=/usr/bin/gbak", "Charset=ISO8859_1", "library=/usr/lib/x86_64-linux-gnu/libfbclient.so.2",
};
const char* const kFbClient = "fb/libfbclient.so";
#endif

// A first start in a program directory whose fb sub-directory is empty: every
// key is written with the platform's default, and the error names the client
// library fb must hold.
TEST(PlatformStart, FirstStartWritesThePlatformsDefaultsAndNamesTheMissingFbClient)
{
    ProgramDirFixture program;
    ASSERT_TRUE(program.dir().isValid());
    ASSERT_TRUE(QDir().mkpath(program.cur() + "fb"));
    const QString cur = QDir::toNativeSeparators(program.cur());
    RecordingView view;
    TConverter converter(view, cur);
    EXPECT_FALSE(converter.FormCreate());

    QByteArray expected("\xEF\xBB\xBF[DB]\r\n");
    for (const char* line : kDefaults)
        expected += QByteArray(line) + "\r\n";
    expected += "password=" + QByteArray(build::kDefaultPassword) + "\r\nusername=SYSDBA\r\npath=\r\n";
    EXPECT_EQ(program.settingsBytes(), expected);

    const QString client = cur + QString::fromLatin1(kFbClient);
    EXPECT_EQ(converter.fbFolderConnection().Option("ClientLibrary"), client);
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_EQ(view.errors[0], "Cannot load client library: " + client);
}

// Another program holds the database open, as an engine does (sharing it for
// reading and writing): the look reports it while it does, and nobody once
// it has ended; a file that is not there has no holder.
TEST(PlatformStart, DatabaseHeldOpenByAnotherProgramIsReported)
{
    testing::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString database = QDir::toNativeSeparators(dir.filePath("shop.fdb"));
    QFile(database).open(QIODevice::WriteOnly);
    const QString ready = QDir::toNativeSeparators(dir.filePath("ready"));
    const QString release = QDir::toNativeSeparators(dir.filePath("release"));
    EXPECT_TRUE(DatabaseFileHolders(database).isEmpty()) << "nobody holds it yet";

    RunOutcome holder;
    RunAndWait(nullptr, testing::standInProgram(),
               QStringLiteral("\"hold:%1\" \"touch:%2\" \"wait-for:%3\"").arg(database, ready, release), false, false,
               &holder);
    ASSERT_TRUE(holder.started) << holder.errorText.toStdString();
    ASSERT_TRUE(testing::waitForFile(ready)) << "the holder did not open the file";
    EXPECT_FALSE(DatabaseFileHolders(database).isEmpty());

    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testing::waitUntilGone(holder.processId));
    EXPECT_TRUE(DatabaseFileHolders(database).isEmpty()) << DatabaseFileHolders(database).join(", ").toStdString();
    EXPECT_TRUE(DatabaseFileHolders(database + ".missing").isEmpty());
}

} // namespace
} // namespace recodex
