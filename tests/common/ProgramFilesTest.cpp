// Where the program's files live: beside a program run from a folder of its
// own, in the user's XDG folders when it is installed.
#include "common/ProgramDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace recodex {
namespace {

class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST(ProgramFilesTest, ProgramFolderOrTheUsersFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path() + "/home";
    const QString bin = root.path() + "/usr/bin";
    const QString plain = root.path() + "/copied";
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(plain) && QDir().mkpath(root.path() + "/usr/share/recodex"));
    QFile marker(root.path() + "/usr/share/recodex/main.fdb");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    struct Row {
        const char* name;
        QString programDir;
        bool writable;
        QByteArray configHome, cacheHome; // null: unset
        bool installed;
        QString folder, backupFolder;
    };
    const QByteArray unset;
    const Row rows[] = {
        {"a copied folder stays as it is", plain, true, "/x/config", "/x/cache", false, plain + "/", plain + "/"},
        {"a folder that cannot be written", plain, false, unset, unset, true, home + "/.config/recodex/",
         home + "/.cache/recodex/"},
        {"the package's layout, even for root", bin, true, unset, unset, true, home + "/.config/recodex/",
         home + "/.cache/recodex/"},
        {"XDG folders are honoured", bin, false, "/x/config", "/x/cache", true, "/x/config/recodex/",
         "/x/cache/recodex/"},
    };
    const EnvironmentValue homeValue("HOME", home.toUtf8());
    for (const Row& row : rows) {
#ifdef Q_OS_WIN
        // Installed on Windows the user's files go where Qt puts them there
        // (AppData), which neither HOME nor the XDG variables move.
        if (row.installed)
            continue;
#endif
        SCOPED_TRACE(row.name);
        const EnvironmentValue config("XDG_CONFIG_HOME", row.configHome);
        const EnvironmentValue cache("XDG_CACHE_HOME", row.cacheHome);
        const TProgramFiles files = ResolveProgramFiles(row.programDir, row.writable);
        EXPECT_EQ(files.installed, row.installed);
        // Windows gives the program's own folder with its native separators.
        EXPECT_EQ(QDir::fromNativeSeparators(files.folder), row.folder);
        EXPECT_EQ(QDir::fromNativeSeparators(files.backupFolder), row.backupFolder);
        if (row.installed) {
            EXPECT_EQ(files.shareFolder, QDir::cleanPath(row.programDir + "/../share/recodex") + "/");
        }
    }
}

} // namespace
} // namespace recodex
