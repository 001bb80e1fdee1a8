/*
 * Tests the plain-text helpers. splitLines breaks text at CR LF, a lone CR and a lone LF, and
 * joinLines ends every line with CR LF. saveLinesUtf8 and loadLinesUtf8 round-trip lines through
 * files in a temporary folder. decodeSniffed picks UTF-8, UTF-16LE or UTF-16BE by a leading
 * byte-order mark and otherwise the ANSI code page. readFileBytes and writeFileBytes raise Error
 * on bad paths. The table-driven suites name each case through PrintTo and a name lambda.
 */
#include "common/Error.h"
#include "common/TextLines.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace recodex;

namespace {

// One row of the splitLines table: the input text and the exact list of lines it must give.
struct SplitCase {
    const char* name;
    QString text;
    QStringList lines;
};

// Lets gtest print a failing row by its name instead of dumping the QString fields.
void PrintTo(const SplitCase& row, std::ostream* os) { *os << row.name; }

class SplitLines : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, SplitsAtEveryLineBreakKind) { EXPECT_EQ(splitLines(GetParam().text), GetParam().lines); }

// The last argument turns each row's name into the test name, so names must be unique and valid
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLines,
    testing::Values(
        SplitCase{"Empty", QString(), {}}, SplitCase{"OneLineNoBreak", QStringLiteral("abc"), {QStringLiteral("abc")}},
        SplitCase{"FinalBreakAddsNoLine", QStringLiteral("abc\r\n"), {QStringLiteral("abc")}},
        SplitCase{"Mixed",
                  QStringLiteral("a\r\nb\rc\nd"),
                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        SplitCase{"EmptyLinesKept",
                  QStringLiteral("\n\r\n\ra"),
                  {QString(), QString(), QString(), QStringLiteral("a")}},
        SplitCase{"LfCrIsTwoBreaks", QStringLiteral("a\n\rb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        SplitCase{"OtherControlsStay", QStringLiteral("a\tb\fc"), {QStringLiteral("a\tb\fc")}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(JoinLines, EndsEveryLineWithCrLf)
{
    // An empty list gives an empty string, not a lone CR LF.
    EXPECT_EQ(joinLines({}), QString());
    // The empty middle line still gets its own break, so "a", "" and "b" give two breaks in a row
    // plus a final one.
    EXPECT_EQ(joinLines({QStringLiteral("a"), QString(), QStringLiteral("b")}), QStringLiteral("a\r\n\r\nb\r\n"));
}

class TextFiles : public testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Each fixture gets its own temporary folder, which goes away with the fixture, so file names
    // may repeat across tests.
    QTemporaryDir dir;
};

TEST_F(TextFiles, Utf8RoundTripWritesBomAndCrLf)
{
    const QStringList lines{QString::fromUtf8("Größe"), QString(), QString::fromUtf8("日本")};
    saveLinesUtf8(path("a.txt"), lines);
    // The expected bytes are the three-byte UTF-8 mark, then UTF-8 text with CR LF after every
    // line, the last included.
    EXPECT_EQ(readFileBytes(path("a.txt")),
              QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("Größe\r\n\r\n日本\r\n").toUtf8());
    // Loading drops the mark, and the final break adds no line, so the list read back equals the
    // list written.
    EXPECT_EQ(loadLinesUtf8(path("a.txt")), lines);
}

TEST_F(TextFiles, Utf8LoadWithoutBom)
{
    // LF-only text without a mark must still load as UTF-8 lines.
    writeFileBytes(path("b.txt"), "x\ny");
    EXPECT_EQ(loadLinesUtf8(path("b.txt")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

struct SniffCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

void PrintTo(const SniffCase& row, std::ostream* os) { *os << row.name; }

class DecodeSniffed : public testing::TestWithParam<SniffCase> {};

TEST_P(DecodeSniffed, ChoosesEncodingByMark) { EXPECT_EQ(decodeSniffed(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Marks, DecodeSniffed,
    testing::Values(SniffCase{"Utf8", "\xEF\xBB\xBF\xC3\xA9", QString::fromUtf8("é")},
                    SniffCase{"Utf16LE", QByteArray("\xFF\xFE\xE9\x00", 4), QString::fromUtf8("é")},
                    SniffCase{"Utf16BE", QByteArray("\xFE\xFF\x00\xE9", 4), QString::fromUtf8("é")},
                    // No mark: the ANSI code page (1251 in this test run), even for valid UTF-8.
                    // EF BB before another byte is no mark: all three bytes are text.
                    SniffCase{"Utf8MarkCutShort", "\xEF\xBB\x41", QString::fromUtf8("п»A")},
                    SniffCase{"Utf16BEMarkAlone", "\xFE\xFF", QString()},
                    SniffCase{"AnsiWithoutMark", "\xC3\xA9", QString::fromUtf8("Г©")},
                    SniffCase{"Empty", QByteArray(), QString()}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TextFiles, MissingFileNamesItInTheError)
{
    try {
        readFileBytes(path("missing.txt"));
        FAIL() << "no error";
    } catch (const Error& e) {
        // Only the path's presence in the message is checked, not the wording around it.
        EXPECT_TRUE(e.message().contains(path("missing.txt"))) << e.what();
    }
}

// The folders in the path do not exist, and writing must throw rather than create them.
TEST_F(TextFiles, UnwritablePathIsAnError) { EXPECT_THROW(writeFileBytes(path("no/such/dir/x.txt"), "x"), Error); }

} // namespace
