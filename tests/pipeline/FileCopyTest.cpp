// The byte-identical copies of a database file (the untouched original that
// step 1 keeps, the scratch copy verify reads in its place) and the question
// whether the database may be written, through the platform's own calls: no
// engine is needed, so these hold on Windows as on Linux.
#include "common/Error.h"
#include "pipeline/FileClone.h"
#include "pipeline/WriteAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace recodex {
namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class FileCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Larger than the comparison's block, with NUL bytes and every other
        // value, as database pages hold them.
        content.reserve(3 * (1 << 20) + 17);
        for (unsigned i = 0; content.size() < 3 * (1 << 20) + 17; ++i)
            content.append(static_cast<char>((i * 7919u) >> 3));
        writeBytes(database, content);
    }
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir.filePath(name)); }

    QTemporaryDir dir;
    QString database = path(QStringLiteral("legacy db.fdb"));
    QByteArray content;
};

TEST_F(FileCopyTest, CopyHoldsEveryByteAndNeverReplacesAFile)
{
    const QString copy = path(QStringLiteral("legacy db.fdb.original"));
    CloneFile(database, copy);
    EXPECT_TRUE(bytesOf(copy) == content) << "the copy differs";

    // An existing file at the target is an error, and stays as it was.
    const QString taken = path(QStringLiteral("taken.fdb"));
    writeBytes(taken, "keep");
    try {
        CloneFile(database, taken);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(database) && e.message().contains(taken)) << e.message().toStdString();
    }
    EXPECT_EQ(bytesOf(taken), "keep");

    // A source that is not there leaves nothing behind.
    const QString nowhere = path(QStringLiteral("nowhere.copy"));
    EXPECT_THROW(CloneFile(path(QStringLiteral("missing.fdb")), nowhere), Error);
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(FileCopyTest, ScratchCopyTakesAFreeNameAndGoesAway)
{
    const QString taken = database + QStringLiteral(".verify");
    writeBytes(taken, "someone else's");
    QString scratch;
    {
        const TScratchCopy copy(database, QStringLiteral("verify"));
        scratch = copy.path();
        EXPECT_EQ(scratch, taken + QStringLiteral("-2"));
        EXPECT_TRUE(bytesOf(scratch) == content);
    }
    EXPECT_FALSE(QFile::exists(scratch));
    EXPECT_EQ(bytesOf(taken), "someone else's");
    EXPECT_TRUE(bytesOf(database) == content);
}

TEST_F(FileCopyTest, WritableDatabaseAndFolderAreAccepted)
{
    EXPECT_EQ(WriteRefusal(database), QString());
    EXPECT_EQ(WriteRefusal(dir.path()), QString());
    EXPECT_NO_THROW(RequireWritable(database, true));
    // A database that is not there is the step's to report.
    EXPECT_NO_THROW(RequireWritable(path(QStringLiteral("missing.fdb")), true));
}

#ifdef Q_OS_WIN
// The read-only attribute; on POSIX the refusal is tested with an immutable
// file (root may write a file whatever its permission bits say).
TEST_F(FileCopyTest, ReadOnlyDatabaseIsRefusedWithAdviceAboutPermissions)
{
    ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadUser));
    struct Undo {
        QString file;
        ~Undo() { QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner); }
    } undo{database};
    EXPECT_FALSE(WriteRefusal(database).isEmpty());
    try {
        RequireWritable(database, false);
        ADD_FAILURE() << "a read-only database was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("Recodex cannot write " + database)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("file permissions")) << e.message().toStdString();
    }
}
#endif

} // namespace
} // namespace recodex
