// The order the verification merges in: the client's comparison of key values
// (code points, PAD SPACE, NULL first), and the engine's ORDER BY for each
// side, which must deliver rows in that same order for the merge to stream.
#include "verify/RowOrder.h"

#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "sql/Identifier.h"
#include "verify/Catalog.h"

#include "VerifyFixtures.h"

#include <gtest/gtest.h>

namespace recodex {
namespace {

using namespace recodex::testing;

struct PadCase {
    const char* name;
    QString a, b;
    int sign;
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class PadSpaceTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadSpaceTest, ComparesByCodePointWithBlanksPadded)
{
    const PadCase& c = GetParam();
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    EXPECT_EQ(sign(ComparePadSpace(c.a, c.b)), c.sign);
    EXPECT_EQ(sign(ComparePadSpace(c.b, c.a)), -c.sign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadSpaceTest,
    ::testing::Values(PadCase{"Equal", "abc", "abc", 0}, PadCase{"TrailingBlanksTie", "a", "a  ", 0},
                      PadCase{"TabSortsBelowTheBlank", "a\t", "a", -1}, PadCase{"LetterAboveTheBlank", "ab", "a", 1},
                      PadCase{"CaseByCodePoint", "B", "a", -1}, PadCase{"AccentAfterAscii", "\u00E9", "z", 1},
                      PadCase{"EuroAfterLatin1", "\u20AC", "\u00FF", 1},
                      // UTF-16 would put U+1F600 (a surrogate pair) below U+E000; code points do not.
                      PadCase{"AstralAbovePrivateUse", "\U0001F600", "\uE000", 1}, PadCase{"EmptyIsBlank", "", " ", 0},
                      PadCase{"EmptyBelowControl", "\x01", "", -1}),
    [](const ::testing::TestParamInfo<PadCase>& row) { return std::string(row.param.name); });

TEST(KeyCompare, NullFirstNumbersByValueTextPadded)
{
    TKeyValue null, one, oneAndHalf, text, textPadded;
    one.Kind = TKeyValue::TKind::Integer;
    one.Integer = 10;
    one.Scale = 1; // 1.0
    oneAndHalf.Kind = TKeyValue::TKind::Integer;
    oneAndHalf.Integer = 15;
    oneAndHalf.Scale = 1;
    TKeyValue two;
    two.Kind = TKeyValue::TKind::Float;
    two.Float = 2.0;
    text.Kind = textPadded.Kind = TKeyValue::TKind::Text;
    text.Text = QStringLiteral("x");
    textPadded.Text = QStringLiteral("x ");

    EXPECT_LT(CompareKeyValue(null, one), 0);
    EXPECT_EQ(CompareKeyValue(null, null), 0);
    EXPECT_LT(CompareKeyValue(one, oneAndHalf), 0);
    EXPECT_LT(CompareKeyValue(oneAndHalf, two), 0);
    EXPECT_EQ(CompareKeyValue(text, textPadded), 0);
    EXPECT_FALSE(SameKeyValue(text, textPadded));
    EXPECT_TRUE(SameKeyValue(text, text));
    EXPECT_LT(CompareKeys({one, textPadded}, {oneAndHalf, text}), 0);
    EXPECT_EQ(CompareKeys({one, textPadded}, {one, text}), 0);
}

// Values whose orders differ between bytes and code points, between code
// page 1252 and Latin-1, and under PAD SPACE.
const char* const kValues[] = {"a", "a ", "a\t", "b", "B", "\xE9", "\x9F", "\x80", "~", "z", "\xFF", "ab", "\xC0x"};

class EngineOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = InstalledFirebirdMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(dir_.isValid());
    }

    // Reads one column ordered as the verification orders it and checks that
    // each value compares at or above the one before it.
    // Both sides read each column in its own character set, NONE text as
    // the side says.
    void ExpectOrdered(const QString& path, const TSideReading& side, const QString& table)
    {
        TFbConnection db;
        TDatabaseProfile profile = Profile(path, QStringLiteral("NONE"), false);
        profile.DeclaredCharsets = true;
        profile.NoneCharset = side.NoneCharset;
        profile.ApplyTo(db);
        db.Connect();
        const TCatalog catalog = TCatalog::Read(db);
        const TRelation* relation = catalog.FindRelation(table);
        ASSERT_NE(relation, nullptr);
        for (const TColumn& column : relation->Columns) {
            SCOPED_TRACE(column.Name.toStdString());
            TFbQuery query(db);
            query.SQL() << QStringLiteral("select %1 from %2 order by %3")
                               .arg(QuoteIdentifier(column.Name), QuoteIdentifier(table), OrderItem(column, side));
            query.ExecSQL();
            std::vector<TKeyValue> seen;
            for (; !query.Eof(); query.Next())
                seen.push_back(KeyValueOf(query.Fields(0)));
            query.Close();
            ASSERT_EQ(seen.size(), std::size(kValues) + 1);
            for (std::size_t i = 1; i < seen.size(); ++i)
                EXPECT_LE(CompareKeyValue(seen[i - 1], seen[i]), 0)
                    << "row " << i << ": " << seen[i - 1].Text.toStdString() << " / " << seen[i].Text.toStdString();
        }
    }

    QTemporaryDir dir_;
};

TEST_F(EngineOrderTest, OriginalSideOrdersAsEachColumnReads)
{
    // Latin-1 columns read as ISO8859_1, WIN1252 ones as WIN1252 (each holds
    // bytes the other set reads otherwise); NONE as either.
    const QString path = dir_.filePath(QStringLiteral("original.fdb"));
    QString script = CreateDatabaseLine(path) +
                     QStringLiteral(
                         "CREATE TABLE L (L VARCHAR(10), N VARCHAR(10) CHARACTER SET NONE, C CHAR(4));\n"
                         "CREATE TABLE W (W VARCHAR(10) CHARACTER SET WIN1252, N VARCHAR(10) CHARACTER SET NONE);\n"
                         "INSERT INTO L VALUES (NULL, NULL, NULL);\nINSERT INTO W VALUES (NULL, NULL);\n");
    for (const char* value : kValues) {
        const QString hex = QString::fromLatin1(QByteArray(value).toHex());
        script += QStringLiteral("INSERT INTO L VALUES (x'%1', x'%1', x'%1');\n"
                                 "INSERT INTO W VALUES (x'%1', x'%1');\n")
                      .arg(hex);
    }
    const QString failure = RunIsqlScript(InstalledIsql(), path + QStringLiteral(".sql"), script);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    for (const QString& none : {QStringLiteral("ISO8859_1"), QStringLiteral("WIN1252")}) {
        TSideReading side;
        side.NoneCharset = none;
        ExpectOrdered(path, side, QStringLiteral("L"));
        ExpectOrdered(path, side, QStringLiteral("W"));
    }
}

TEST_F(EngineOrderTest, ConvertedSideOrdersByCodePoint)
{
    const QString path = dir_.filePath(QStringLiteral("converted.fdb"));
    QString script = CreateDatabaseLine(path, 8192, QStringLiteral("UTF8")) +
                     QStringLiteral(
                         "CREATE TABLE T (U VARCHAR(10) CHARACTER SET UTF8, CI VARCHAR(10) CHARACTER SET UTF8 "
                         "COLLATE UNICODE_CI, L CHAR(4) CHARACTER SET ISO8859_1, N VARCHAR(40) CHARACTER SET NONE);\n"
                         "INSERT INTO T VALUES (NULL, NULL, NULL, NULL);\n");
    for (const char* value : kValues) {
        const QString text = AnsiCodec::forCodePage(1252).decode(value);
        const QString hex = QString::fromLatin1(text.toUtf8().toHex());
        const QString latin = QString::fromLatin1(QByteArray(value).toHex());
        script += QStringLiteral("INSERT INTO T VALUES (_UTF8 x'%1', _UTF8 x'%1', x'%2', x'%1');\n").arg(hex, latin);
    }
    const QString failure = RunIsqlScript(InstalledIsql(), path + QStringLiteral(".sql"), script,
                                          QStringLiteral("UTF8"));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The NONE column holds UTF-8, whose bytes order as its code points.
    TSideReading side;
    side.NoneCharset = QStringLiteral("UTF8");
    side.NoneSingleByte = false;
    ExpectOrdered(path, side, QStringLiteral("T"));
}

} // namespace
} // namespace recodex
