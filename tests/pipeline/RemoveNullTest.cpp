// The "remove null" script of step 2 written as the lines come: the same
// bytes as joining the lines, removing every U+0000, splitting the text again
// and saving the lines as UTF-8 with a mark, which is how the script was
// first made, in memory.
#include "pipeline/RemoveNull.h"

#include "common/TextLines.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace recodex {
namespace {

struct NullCase {
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const NullCase& row, std::ostream* os) { *os << row.name; }

class RemoveNullsTest : public ::testing::TestWithParam<NullCase> {};

TEST_P(RemoveNullsTest, EveryNulGoesAndTheRestKeepsItsOrder)
{
    QString text = GetParam().text;
    RemoveNulls(text);
    EXPECT_EQ(text, GetParam().expected);
}

const QChar kNul(u'\0');

INSTANTIATE_TEST_SUITE_P(
    Texts, RemoveNullsTest,
    ::testing::Values(NullCase{"empty", QString(), QString()},
                      NullCase{"none", QStringLiteral("abc"), QStringLiteral("abc")},
                      NullCase{"only_nuls", QString(3, kNul), QString()},
                      NullCase{"leading_inner_trailing", kNul + QStringLiteral("a") + kNul + kNul +
                                                              QStringLiteral("bä") + kNul,
                               QStringLiteral("abä")},
                      NullCase{"surrogate_pair_kept", QStringLiteral("x") + kNul + QString::fromUtf8("\xF0\x9F\x98\x80"),
                               QStringLiteral("x") + QString::fromUtf8("\xF0\x9F\x98\x80")}),
    [](const auto& row) { return std::string(row.param.name); });

QByteArray streamed(const QStringList& lines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        TRemoveNullSink sink(buffer);
        for (const QString& line : lines)
            sink.WriteLine(line);
        sink.Flush();
    }
    return bytes;
}

// What the script was in memory: the lines joined with CR LF, the NULs
// removed from that text, the text split again at CR LF, CR or LF, and the
// lines saved as UTF-8 with a byte-order mark.
QByteArray inMemory(const QStringList& lines)
{
    QString text = joinLines(lines);
    RemoveNulls(text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorra.sql"));
    saveLinesUtf8(path, splitLines(text));
    return readFileBytes(path);
}

// A header line, an empty line and the INSERT lines of values that hold a
// lone CR, a lone LF, CR LF, CR U+0000 LF, U+0000 between two letters, and
// text outside ASCII; every line break comes out as CR LF and CR U+0000 LF as
// one of them.
TEST(RemoveNullSinkTest, WritesTheBytesOfTheInMemoryScript)
{
    const QStringList lines{
        QStringLiteral("-- Database: /srv/Bäckerei.fdb"),
        QString(),
        QStringLiteral("DELETE FROM \"T\";"),
        QStringLiteral("INSERT INTO \"T\" VALUES (1, 'a\rb');"),
        QStringLiteral("INSERT INTO \"T\" VALUES (2, 'c\nd');"),
        QStringLiteral("INSERT INTO \"T\" VALUES (3, 'e\r\nf');"),
        QStringLiteral("INSERT INTO \"T\" VALUES (4, 'g\r") + kNul + QStringLiteral("\nh');"),
        QStringLiteral("INSERT INTO \"T\" VALUES (5, 'i") + kNul + QStringLiteral("j', 'Müller €');"),
        QStringLiteral("INSERT INTO \"T\" VALUES (6, '\n\n');"),
    };
    const QByteArray expected = "\xEF\xBB\xBF"
                                "-- Database: /srv/B\xC3\xA4" "ckerei.fdb\r\n"
                                "\r\n"
                                "DELETE FROM \"T\";\r\n"
                                "INSERT INTO \"T\" VALUES (1, 'a\r\nb');\r\n"
                                "INSERT INTO \"T\" VALUES (2, 'c\r\nd');\r\n"
                                "INSERT INTO \"T\" VALUES (3, 'e\r\nf');\r\n"
                                "INSERT INTO \"T\" VALUES (4, 'g\r\nh');\r\n"
                                "INSERT INTO \"T\" VALUES (5, 'ij', 'M\xC3\xBCller \xE2\x82\xAC');\r\n"
                                "INSERT INTO \"T\" VALUES (6, '\r\n\r\n');\r\n";
    EXPECT_EQ(streamed(lines), expected);
    EXPECT_EQ(inMemory(lines), expected);
}

struct SinkCase {
    const char* name;
    QStringList lines;
};

void PrintTo(const SinkCase& row, std::ostream* os) { *os << row.name; }

class RemoveNullSinkEdgeTest : public ::testing::TestWithParam<SinkCase> {};

TEST_P(RemoveNullSinkEdgeTest, MatchesTheInMemoryScript)
{
    EXPECT_EQ(streamed(GetParam().lines), inMemory(GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RemoveNullSinkEdgeTest,
    ::testing::Values(SinkCase{"no_lines_only_the_mark", {}},
                      SinkCase{"one_empty_line", {QString()}},
                      SinkCase{"line_of_nuls_stays_a_line", {QString(2, kNul), QStringLiteral("x")}},
                      SinkCase{"cr_at_line_end_then_next_line", {QStringLiteral("a\r"), QStringLiteral("\nb")}},
                      SinkCase{"nul_between_cr_and_lf_of_two_lines",
                               {QStringLiteral("a\r") + kNul, kNul + QStringLiteral("\nb")}},
                      SinkCase{"lone_cr_and_lf_runs", {QStringLiteral("\r\r\n\n\r")}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace recodex
