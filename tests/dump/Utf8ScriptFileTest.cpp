// A script file read as UTF-8 whatever its start: the file's own bytes (its
// mark left out) behind a UTF-8 mark, line breaks exactly as the file holds
// them, the length restores divide their progress by, and the rewinds the
// engine makes.
#include "dump/Utf8ScriptFile.h"

#include "common/TextLines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace recodex {
namespace {

struct FileCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const FileCase& row, std::ostream* os) { *os << row.name; }

class ScriptFileFixture : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("quorra.sql"));
        writeFileBytes(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

class Utf8ScriptFileTest : public ScriptFileFixture, public ::testing::WithParamInterface<FileCase> {};

TEST_P(Utf8ScriptFileTest, ShowsTheFileBytesBehindAMark)
{
    const QByteArray& bytes = GetParam().bytes;
    const QString path = write(bytes);
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;

    TUtf8ScriptFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    // Read in small pieces, as a block edge may fall anywhere.
    QByteArray shown;
    char piece[3];
    for (qint64 got; (got = file.read(piece, sizeof piece)) > 0;)
        shown.append(piece, got);
    // Nothing but the mark is added: a line break inside a value stays as it
    // is, and bytes that are not UTF-8 reach the engine to be refused there.
    EXPECT_EQ(shown, QByteArray("\xEF\xBB\xBF") + body);
    EXPECT_EQ(file.size(), shown.size());
    EXPECT_EQ(file.TextLength(), QString::fromUtf8(body).size());

    // The engine rewinds to test the mark and then reads on from after it.
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.read(2), shown.left(2));
    ASSERT_TRUE(file.seek(3));
    EXPECT_EQ(file.readAll(), shown.mid(3));
    if (shown.size() > 6) {
        ASSERT_TRUE(file.seek(6));
        EXPECT_EQ(file.readAll(), shown.mid(6));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Utf8ScriptFileTest,
    ::testing::Values(FileCase{"empty", QByteArray()}, FileCase{"only_a_mark", QByteArray("\xEF\xBB\xBF")},
                      FileCase{"marked_crlf",
                               QByteArray("\xEF\xBB\xBF"
                                          "DELETE FROM \"T\";\r\nINSERT INTO \"T\" VALUES ('\xC3\xBC');\r\n")},
                      FileCase{"unmarked_utf8", QByteArray("INSERT INTO \"T\" VALUES ('M\xC3\xBCller');\r\n")},
                      FileCase{"lone_cr_and_lf_in_a_value", QByteArray("INSERT INTO T VALUES ('a\rb\nc\r\n');\n")},
                      FileCase{"no_break_after_the_last_line", QByteArray("a;\r\nb;")},
                      FileCase{"break_runs", QByteArray("\n\r\r\n\r\n\n\r")},
                      FileCase{"ansi_bytes_read_as_utf8", QByteArray("INSERT INTO T VALUES ('J\xFCrgen');\r\n")}),
    [](const auto& row) { return std::string(row.param.name); });

// Longer than the file's blocks, with a CR LF cut by a block edge.
TEST_F(ScriptFileFixture, LongerThanABlockReadsWhole)
{
    QByteArray bytes(256 * 1024 - 1, 'x');
    bytes += "\r\n";
    bytes += QByteArray(1000, 'y');
    bytes += "\n";
    const QString path = write(bytes);
    TUtf8ScriptFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF") + bytes);
}

TEST_F(ScriptFileFixture, MissingFileDoesNotOpen)
{
    TUtf8ScriptFile file(dir.filePath(QStringLiteral("missing.sql")));
    EXPECT_FALSE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.errorString().isEmpty());
}

} // namespace
} // namespace recodex
