/*
 * Checks the mapping from a locale to its ANSI code page and the codecs behind each code page, all
 * through table-driven parameterized tests. Each table row carries a readable name that becomes
 * the test's suffix and is also what a failure prints. The codec tables check decoding and
 * encoding in both directions, and a separate table checks that characters a code page cannot hold
 * come out as question marks. The last tests cover an unsupported code page and the system code
 * page, which the environment of the test run fixes.
 */
#include "common/CodePage.h"
#include "common/Error.h"

#include <gtest/gtest.h>

using namespace recodex;

namespace {

// One locale row: the QLocale name to build and the code page that locale is expected to map to.
struct LocaleCase {
    const char* name;
    const char* locale;
    int codePage;
};

// Lets gtest print the row's name for a failing parameter instead of a raw byte dump of the
// struct.
void PrintTo(const LocaleCase& row, std::ostream* os) { *os << row.name; }

class AnsiCodePageForLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(AnsiCodePageForLocale, MatchesWindows)
{
    EXPECT_EQ(ansiCodePageForLocale(QLocale(QString::fromLatin1(GetParam().locale))), GetParam().codePage);
}

// The lambda names each instantiation after its row, so the names must stay unique and made only
// of letters and digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Languages, AnsiCodePageForLocale,
    testing::Values(LocaleCase{"C", "C", 1252}, LocaleCase{"English", "en_US", 1252},
                    LocaleCase{"German", "de_DE", 1252}, LocaleCase{"Portuguese", "pt_BR", 1252},
                    LocaleCase{"Czech", "cs_CZ", 1250}, LocaleCase{"Polish", "pl_PL", 1250},
                    LocaleCase{"SerbianLatin", "sr_Latn_RS", 1250}, LocaleCase{"SerbianCyrillic", "sr_Cyrl_RS", 1251},
                    LocaleCase{"Russian", "ru_RU", 1251}, LocaleCase{"Ukrainian", "uk_UA", 1251},
                    LocaleCase{"Greek", "el_GR", 1253}, LocaleCase{"Turkish", "tr_TR", 1254},
                    LocaleCase{"Hebrew", "he_IL", 1255}, LocaleCase{"Arabic", "ar_EG", 1256},
                    LocaleCase{"Lithuanian", "lt_LT", 1257}, LocaleCase{"Vietnamese", "vi_VN", 1258},
                    LocaleCase{"Thai", "th_TH", 874}, LocaleCase{"Japanese", "ja_JP", 932},
                    LocaleCase{"ChineseSimplified", "zh_CN", 936}, LocaleCase{"ChineseTraditional", "zh_TW", 950},
                    LocaleCase{"Korean", "ko_KR", 949}),
    [](const auto& row) { return std::string(row.param.name); });

// Bytes and text must correspond exactly, because the test converts each into the other.
struct CodecCase {
    const char* name;
    int codePage;
    QByteArray bytes;
    QString text;
};

void PrintTo(const CodecCase& row, std::ostream* os) { *os << row.name; }

class AnsiCodecRoundTrip : public testing::TestWithParam<CodecCase> {};

// Checking both directions catches a mapping that decodes correctly but encodes to different
// bytes.
TEST_P(AnsiCodecRoundTrip, DecodesAndEncodesBack)
{
    const auto& c = GetParam();
    const AnsiCodec& codec = AnsiCodec::forCodePage(c.codePage);
    EXPECT_EQ(codec.decode(c.bytes), c.text);
    EXPECT_EQ(codec.encode(c.text), c.bytes);
}

// AllAscii passes explicit lengths of 3 because its leading zero byte and zero code unit would
// otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    CodePages, AnsiCodecRoundTrip,
    testing::Values(CodecCase{"Western", 1252, "caf\xE9 \x80 \x9F", QString::fromUtf8("café € Ÿ")},
                    // Bytes that 1252 leaves undefined pass through to the code point of the same number.
                    CodecCase{"WesternUndefined", 1252, "\x81\x8D\x8F\x90\x9D",
                              QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D")},
                    CodecCase{"AllAscii", 1252, QByteArray("\x00\x1A\x7F", 3),
                              QString::fromUtf16(u"\u0000\u001A\u007F", 3)},
                    CodecCase{"CentralEuropean", 1250, "\x9A\xE8", QString::fromUtf8("šč")},
                    CodecCase{"Cyrillic", 1251, "\xCF\xF0\xE8", QString::fromUtf8("При")},
                    CodecCase{"Greek", 1253, "\xC1\xE2", QString::fromUtf8("Αβ")},
                    CodecCase{"Thai", 874, "\xA1", QString::fromUtf8("ก")},
                    CodecCase{"Japanese", 932, "\x93\xFA\x96\x7B", QString::fromUtf8("日本")},
                    CodecCase{"ChineseSimplified", 936, "\xD6\xD0", QString::fromUtf8("中")},
                    CodecCase{"Korean", 949, "\xC7\xD1", QString::fromUtf8("한")},
                    CodecCase{"ChineseTraditional", 950, "\xA4\xA4", QString::fromUtf8("中")}),
    [](const auto& row) { return std::string(row.param.name); });

// The direction is text to bytes only, since the question marks cannot decode back to the original
// text.
struct UnmappableCase {
    const char* name;
    int codePage;
    QString text;
    QByteArray bytes;
};

void PrintTo(const UnmappableCase& row, std::ostream* os) { *os << row.name; }

class AnsiCodecUnmappable : public testing::TestWithParam<UnmappableCase> {};

TEST_P(AnsiCodecUnmappable, BecomesQuestionMark)
{
    EXPECT_EQ(AnsiCodec::forCodePage(GetParam().codePage).encode(GetParam().text), GetParam().bytes);
}

// The emoji gives two question marks because it takes two UTF-16 code units in QString, and each
// unit is replaced on its own.
INSTANTIATE_TEST_SUITE_P(CodePages, AnsiCodecUnmappable,
                         testing::Values(UnmappableCase{"CyrillicInWestern", 1252, QString::fromUtf8("aЖb"), "a?b"},
                                         UnmappableCase{"EmojiInWestern", 1252, QString::fromUtf8("a😀"), "a??"},
                                         UnmappableCase{"ArmenianInJapanese", 932, QString::fromUtf8("x\u0531"), "x?"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A code page outside the supported set throws Error rather than falling back to some default
// codec.
TEST(AnsiCodec, UnknownCodePageIsAnError) { EXPECT_THROW(AnsiCodec::forCodePage(12345), Error); }

TEST(AnsiCodec, SystemCodePageFollowsTheOverride)
{
    // The test runs with RECODEX_ANSI_CODEPAGE=1251 (see CMakeLists.txt).
    EXPECT_EQ(systemAnsiCodePage(), 1251);
    // ansiToText and textToAnsi go through the system code page, so they follow the same override;
    // one byte is checked each way.
    EXPECT_EQ(ansiToText("\xC0"), QString::fromUtf8("А"));
    EXPECT_EQ(textToAnsi(QString::fromUtf8("А")), QByteArray("\xC0"));
}

} // namespace
