// A rewrite of settings.ini that fails half way must leave the old file whole:
// it holds the password, and an empty file would lose every setting. The
// process's file size limit makes the write fail as a full disk would.
#include "settings/SettingsFile.h"

#include "common/Error.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace recodex;

namespace {

// Lowers the file size limit of the process for its lifetime; a write past
// the limit then fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(SettingsFileFailure, RewriteThatCannotBeCompletedKeepsTheOldContentAndMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.ini");
    const QByteArray old("\xEF\xBB\xBF[DB]\r\npassword=secret\r\npath=/db/a.fdb\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                             QFileDevice::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(path, privateOnly));

    QString result;
    {
        FileSizeLimit limit(static_cast<rlim_t>(old.size()));
        ASSERT_TRUE(limit.ok());
        EXPECT_THROW(SettingsValue(path, "DB", "path", QString(4096, u'x'), SettingsMode::Write, result), Error);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    EXPECT_EQ(QFileInfo(path).permissions(), privateOnly);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.ini"}) << "no copy left beside it";
}

} // namespace
