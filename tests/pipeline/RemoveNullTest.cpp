// The "remove null" script of step 2 written as the lines come: UTF-8 with a
// mark, every U+0000 removed, every line ended by CR LF, and nothing else
// changed: the line breaks inside a value stay the bytes they were.
#include "pipeline/RemoveNull.h"

#include <gtest/gtest.h>

#include <QBuffer>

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
    ::testing::Values(
        NullCase{"empty", QString(), QString()}, NullCase{"none", QStringLiteral("abc"), QStringLiteral("abc")},
        NullCase{"only_nuls", QString(3, kNul), QString()},
        NullCase{"leading_inner_trailing", kNul + QStringLiteral("a") + kNul + kNul + QStringLiteral("bä") + kNul,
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

// A header line, an empty line and the INSERT lines of values that hold a
// lone CR, a lone LF, CR LF, CR U+0000 LF, U+0000 between two letters, and
// text outside ASCII: only the NULs go.
TEST(RemoveNullSinkTest, RemovesTheNulsAndNothingElse)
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
        QString(2, kNul),
    };
    const QByteArray expected = "\xEF\xBB\xBF"
                                "-- Database: /srv/B\xC3\xA4"
                                "ckerei.fdb\r\n"
                                "\r\n"
                                "DELETE FROM \"T\";\r\n"
                                "INSERT INTO \"T\" VALUES (1, 'a\rb');\r\n"
                                "INSERT INTO \"T\" VALUES (2, 'c\nd');\r\n"
                                "INSERT INTO \"T\" VALUES (3, 'e\r\nf');\r\n"
                                "INSERT INTO \"T\" VALUES (4, 'g\r\nh');\r\n"
                                "INSERT INTO \"T\" VALUES (5, 'ij', 'M\xC3\xBCller \xE2\x82\xAC');\r\n"
                                "INSERT INTO \"T\" VALUES (6, '\n\n');\r\n"
                                "\r\n";
    EXPECT_EQ(streamed(lines), expected);
    // Without a line, the script is its mark.
    EXPECT_EQ(streamed({}), QByteArray("\xEF\xBB\xBF"));
}

} // namespace
} // namespace recodex
