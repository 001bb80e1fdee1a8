// The literal forms, case by case, where the text itself is the point: the
// mends of the lossy forms (exact decimals, doubles that read back, 1/10000 s,
// hex bytes, long values as concatenations cut between characters, NUL kept)
// and the quoting rules. That the engine reads each form back as the stored
// value is the round trip's to show (RoundTripTest.cpp).
#include "dump/ValueLiteral.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace recodex {
namespace {

// A stored scaled integer: value holds every digit, and scale says how many of them fall after the
// decimal point.
struct ScaledCase {
    const char* name;
    qint64 value;
    int scale;
    const char* expected;
};

class ScaledLiteral : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledLiteral, KeepsEveryDigitOfTheStoredInteger)
{
    QString out;
    appendScaled(out, GetParam().value, GetParam().scale);
    EXPECT_EQ(out.toStdString(), GetParam().expected);
}

// For example, 123456789012345678 at scale 4 splits as 12345678901234.5678. The qint64 minimum has
// no positive counterpart, so its row checks that the sign and all nineteen digits still come out.
// -5 at scale 2 gains a leading 0, and zero and trailing zeros keep the full scale.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledLiteral,
    ::testing::Values(ScaledCase{"Numeric18_4Whole", 123456789012345678, 4, "12345678901234.5678"},
                      ScaledCase{"Numeric18_4Minimum", std::numeric_limits<qint64>::min(), 4, "-922337203685477.5808"},
                      ScaledCase{"Numeric18_4Maximum", std::numeric_limits<qint64>::max(), 4, "922337203685477.5807"},
                      ScaledCase{"BelowOneNegative", -5, 2, "-0.05"}, ScaledCase{"ZeroKeepsScale", 0, 2, "0.00"},
                      ScaledCase{"TrailingZerosKept", 15000, 4, "1.5000"},
                      ScaledCase{"Numeric18_18", -1, 18, "-0.000000000000000001"},
                      ScaledCase{"NoScale", -42, 0, "-42"}),
    [](const auto& row) { return std::string(row.param.name); });

struct DoubleCase {
    const char* name;
    double value;
    const char* expected;
};

class DoubleLiteral : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleLiteral, ShortestTextOnlyWhereTheEngineReadsItBackExactly)
{
    QString out;
    appendDouble(out, GetParam().value);
    EXPECT_EQ(out.toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleLiteral,
    ::testing::Values(DoubleCase{"OneTenth", 0.1, "0.1"}, DoubleCase{"TwoAndAHalf", 2.5, "2.5"},
                      DoubleCase{"Hundred", 100, "100"}, DoubleCase{"MinusHalf", -0.5, "-0.5"},
                      DoubleCase{"SmallFastPath", 0.00005, "5e-05"}, DoubleCase{"TenToThe15", 1e15, "1e+15"},
                      DoubleCase{"Zero", 0.0, "0"}, DoubleCase{"NegativeZeroKeepsItsSign", -0.0, "-0e0"},
                      // 17 significant digits: the engine's own reading misses these.
                      DoubleCase{"PointOnePlusPointTwo", 0.1 + 0.2,
                                 "CAST(1351079888211149 AS DOUBLE PRECISION) / 4503599627370496"},
                      DoubleCase{"OneThird", 1.0 / 3, "CAST(6004799503160661 AS DOUBLE PRECISION) / 18014398509481984"},
                      // A power of ten beyond 10^22.
                      DoubleCase{"TenToThe23", 1e23, "CAST(2980232238769531 AS DOUBLE PRECISION) * 33554432"}),
    [](const auto& row) { return std::string(row.param.name); });

// Builds the expected chain: head, then fullSteps factors of 2^62 (4611686018427387904), then one
// smaller last factor. This splits powers such as 2^1022 into factors that each fit a 64-bit
// integer literal.
QString powerChain(const char* head, const char* op, int fullSteps, const char* last)
{
    QString text = QString::fromLatin1(head);
    for (int i = 0; i < fullSteps; ++i)
        text += QString::fromLatin1(op) + QStringLiteral("4611686018427387904");
    return text + QString::fromLatin1(op) + QString::fromLatin1(last);
}

TEST(DoubleLiteral, ValuesAtTheLimitsAreExactProductsOfPowersOfTwo)
{
    // The engine refuses DBL_MIN and the subnormals as decimal literals.
    QString out;
    // Sixteen divisions by 2^62 give 2^-992, and the last one by 2^30 (1073741824) reaches
    // 2^-1022.
    appendDouble(out, DBL_MIN); // 2^-1022
    EXPECT_EQ(out, powerChain("CAST(1 AS DOUBLE PRECISION)", " / ", 16, "1073741824"));
    out.clear();
    appendDouble(out, -std::numeric_limits<double>::denorm_min()); // -2^-1074
    // 17 * 62 = 1054, plus 20 for 1048576, gives the 1074 of the smallest subnormal.
    EXPECT_EQ(out, powerChain("CAST(-1 AS DOUBLE PRECISION)", " / ", 17, "1048576"));
    out.clear();
    appendDouble(out, DBL_MAX); // (2^53 - 1) * 2^971
    // 15 * 62 = 930, plus 41 for 2199023255552, gives the 971 of DBL_MAX.
    EXPECT_EQ(out, powerChain("CAST(9007199254740991 AS DOUBLE PRECISION)", " * ", 15, "2199023255552"));
}

TEST(FloatLiteral, ShortestFloatTextWhenItSurvivesTheTripThroughADouble)
{
    QString out;
    // 0.1f keeps its short text because reading 0.1 as a double and narrowing it gives the same
    // float back.
    appendFloat(out, 0.1f);
    EXPECT_EQ(out, u"0.1");
    out.clear();
    appendFloat(out, FLT_MAX); // 3.4028235e+38: beyond 10^22
    // 16777215 is 2^24 - 1, and 2^62 * 2^42 makes the 2^104 of FLT_MAX.
    EXPECT_EQ(out, u"CAST(16777215 AS DOUBLE PRECISION) * 4611686018427387904 * 4398046511104");
    out.clear();
    appendFloat(out, -std::numeric_limits<float>::denorm_min());
    // 62 + 62 + 25 gives 2^-149, the smallest float subnormal.
    EXPECT_EQ(out, u"CAST(-1 AS DOUBLE PRECISION) / 4611686018427387904 / 4611686018427387904 / 33554432");
}

TEST(NumberLiteral, NotANumberHasNoLiteral)
{
    QString out;
    // Infinity and NaN throw ELiteralError; the last check shows nothing was appended before the
    // throw.
    EXPECT_THROW(appendDouble(out, std::numeric_limits<double>::infinity()), ELiteralError);
    EXPECT_THROW(appendDouble(out, std::nan("")), ELiteralError);
    EXPECT_THROW(appendFloat(out, -std::numeric_limits<float>::infinity()), ELiteralError);
    EXPECT_TRUE(out.isEmpty());
}

TEST(DateLiteral, FourDigitYearsAndTenThousandthsOfASecond)
{
    QString out;
    // The fields go year, month, day, hour, minute, second, ten-thousandths. Years are padded to
    // four digits, a zero fraction is left out, and a fraction of 1 prints as .0001.
    appendDate(out, {1, 1, 1, 0, 0, 0, 0});
    out += u' ';
    appendDate(out, {99, 1, 1, 0, 0, 0, 0});
    out += u' ';
    appendTime(out, {0, 0, 0, 23, 59, 59, 9999});
    out += u' ';
    appendTime(out, {0, 0, 0, 12, 30, 0, 0});
    out += u' ';
    appendTimeStamp(out, {9999, 12, 31, 0, 0, 0, 1});
    EXPECT_EQ(out, u"'0001-01-01' '0099-01-01' '23:59:59.9999' '12:30:00' '9999-12-31 00:00:00.0001'");
}

struct TextCase {
    const char* name;
    QString value;
    TNulForm nuls;
    QString expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextLiteral : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextLiteral, IsQuotedAsWritten)
{
    QString out;
    appendText(out, GetParam().value, GetParam().nuls);
    EXPECT_EQ(out, GetParam().expected);
}

// The NUL forces the encoded form, and the apostrophe shows how quoting differs between the two
// forms.
const QString kNulQuote = QStringLiteral("x") + QChar(0) + QStringLiteral("'");

// Encoded text with a NUL becomes _UTF8 and the hex of its UTF-8 bytes, so the apostrophe needs no
// doubling. Raw keeps the NUL inside an ordinary literal and doubles the apostrophe.
INSTANTIATE_TEST_SUITE_P(Cases, TextLiteral,
                         ::testing::Values(TextCase{"Apostrophe", "it's", TNulForm::Encoded, "'it''s'"},
                                           TextCase{"OneQuote", "'", TNulForm::Encoded, "''''"},
                                           TextCase{"Empty", "", TNulForm::Encoded, "''"},
                                           TextCase{"TrailingBlanksKept", "abc  ", TNulForm::Encoded, "'abc  '"},
                                           TextCase{"LineBreakStays", "a\r\nb", TNulForm::Encoded, "'a\r\nb'"},
                                           // U+0000 survives as UTF-8 bytes any client can send...
                                           TextCase{"NulEncoded", kNulQuote, TNulForm::Encoded, "_UTF8 x'780027'"},
                                           TextCase{"NulAndAccentEncoded", QStringLiteral("\u00e9") + QChar(0),
                                                    TNulForm::Encoded, "_UTF8 x'C3A900'"},
                                           // ...or stays raw for a writer that removes it.
                                           TextCase{"NulRaw", kNulQuote, TNulForm::Raw,
                                                    QStringLiteral("'x") + QChar(0) + QStringLiteral("'''")}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TextLiteral, LongTextIsABalancedConcatenationOfBlobsCutBetweenCharacters)
{
    // 16,382 letters, then a character outside the BMP across the 16,383 limit.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The emoji is two UTF-16 units, so after 16,382 letters it would push the first piece to
    // 16,384. The cut goes before it. The second piece holds the emoji and 16,381 b's, and the
    // third holds the last two b's, c and the doubled apostrophe.
    const QString value = QString(16382, u'a') + emoji + QString(16383, u'b') + QStringLiteral("c'");
    QString out;
    appendText(out, value, TNulForm::Encoded);
    // Three pieces: [0,1) and [1,3) -> (leaf0 || (leaf1 || leaf2)) with even leaves cast.
    const QString tree = QStringLiteral("(CAST('") + QString(16382, u'a') +
                         QStringLiteral("' AS BLOB SUB_TYPE TEXT) || ('") + emoji + QString(16381, u'b') +
                         QStringLiteral("' || CAST('bbc''' AS BLOB SUB_TYPE TEXT)))");
    EXPECT_EQ(out, tree);
}

TEST(TextLiteral, PiecesHoldAtMostTheLimitEvenWhenEveryCharacterIsAQuote)
{
    QString out;
    // The limit counts characters of the value, not of the literal. kMaxLiteralChars apostrophes
    // double to 2 * kMaxLiteralChars plus two enclosing quotes and still make one literal, while
    // one more apostrophe splits it.
    appendText(out, QString(kMaxLiteralChars, u'\''), TNulForm::Encoded);
    EXPECT_EQ(out.size(), 2 * kMaxLiteralChars + 2); // one literal
    out.clear();
    appendText(out, QString(kMaxLiteralChars + 1, u'\''), TNulForm::Encoded);
    EXPECT_TRUE(out.startsWith(u"(CAST('")) << out.left(20).toStdString();
}

TEST(BinaryLiteral, HexOfTheBytesAndEmptyStaysEmpty)
{
    QString out;
    appendBinary(out, QByteArray("\x00\xFF\x10", 3));
    out += u' ';
    appendBinary(out, QByteArray());
    EXPECT_EQ(out, u"x'00FF10' ''");

    out.clear();
    // One byte more than a piece holds gives two pieces, and the first, an even leaf, is cast to
    // BLOB SUB_TYPE BINARY. The expected hex turns each 00 of 2 * kMaxBinaryLiteralBytes zeros
    // into 01.
    appendBinary(out, QByteArray(kMaxBinaryLiteralBytes + 1, '\x01'));
    const QString expected = QStringLiteral("(CAST(x'") +
                             QString(2 * kMaxBinaryLiteralBytes, u'0')
                                 .replace(QStringLiteral("00"), QStringLiteral("01")) +
                             QStringLiteral("' AS BLOB SUB_TYPE BINARY) || x'01')");
    EXPECT_EQ(out, expected);
}

TEST(Utf8Length, CountsWhatTheServerReceives)
{
    // Counts UTF-8 bytes: a is 1, é 2 and € 3. The emoji, two UTF-16 units, counts 4, not two
    // surrogates encoded apart.
    EXPECT_EQ(utf8Length(u"a\u00e9\u20ac"), 1 + 2 + 3);
    EXPECT_EQ(utf8Length(QString::fromUcs4(U"\U0001F600")), 4);
}

} // namespace
} // namespace recodex
