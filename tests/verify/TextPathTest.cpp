// Stored text followed along the conversion's road: which values will not
// come through, for the declared character sets, the code page the bytes are
// read through and the column's fate (converted to UTF8, left in its
// character set, left NONE with its bytes). And the engine's own character
// set tables, which the way back is built from.
#include "verify/TextPath.h"

#include "common/CodePage.h"
#include "db/FbConnection.h"

#include "VerifyFixtures.h"

#include <gtest/gtest.h>

namespace recodex {
namespace {

using namespace recodex::testing;

// The engine's tables as measured on Firebird 3: ISO8859_1 maps every byte to
// the code point of its number; WIN1252 is code page 1252 with its five
// undefined bytes read as U+0000.
const TCharsetTable& Latin1()
{
    static const TCharsetTable table = [] {
        std::array<int, 256> map{};
        for (int b = 0; b < 256; ++b)
            map[b] = b;
        return TCharsetTable::SingleByte(QStringLiteral("ISO8859_1"), map);
    }();
    return table;
}

const TCharsetTable& Win1252()
{
    static const TCharsetTable table = [] {
        std::array<int, 256> map{};
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            map[b] = AnsiCodec::forCodePage(1252).decode(QByteArrayView(&byte, 1)).at(0).unicode();
        }
        for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            map[b] = 0;
        return TCharsetTable::SingleByte(QStringLiteral("WIN1252"), map);
    }();
    return table;
}

const TCharsetTable& None()
{
    static const TCharsetTable table = TCharsetTable::Named(QStringLiteral("NONE"), 1);
    return table;
}

const TCharsetTable& Utf8()
{
    static const TCharsetTable table = TCharsetTable::Named(QStringLiteral("UTF8"), 4);
    return table;
}

const TCharsetTable& Octets()
{
    static const TCharsetTable table = TCharsetTable::Named(QStringLiteral("OCTETS"), 1);
    return table;
}

const AnsiCodec* CodePage(int codePage) { return &AnsiCodec::forCodePage(codePage); }

struct PathCase {
    const char* name;
    const TCharsetTable& (*declared)();
    int readerCodePage; // 0: bytes (OCTETS)
    TTextFate fate;
    QByteArray raw;
    unsigned faults;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TextPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(TextPathTest, FollowsTheValue)
{
    const PathCase& c = GetParam();
    const TTextPath path(c.declared(), c.readerCodePage ? CodePage(c.readerCodePage) : nullptr, c.fate);
    EXPECT_EQ(path.Follow(c.raw), c.faults);
}

constexpr auto kConverted = TTextFate::Converted;
constexpr auto kKept = TTextFate::KeptInItsSet;
constexpr auto kBytes = TTextFate::KeptAsBytes;

// Each column is read through its own character set's code page (NONE
// through the one NONE text is read in), so no road depends on another
// setting: what can fail is the text itself, and the way back into a column
// the conversion leaves in its character set.
INSTANTIATE_TEST_SUITE_P(
    Roads, TextPathTest,
    ::testing::Values(PathCase{"PlainLatin1", &Latin1, 28591, kConverted, "Zo\xEB", 0},
                      PathCase{"EuroInWin1252", &Win1252, 1252, kConverted, "5 \x80", 0},
                      // 0x80 in ISO 8859-1 is a C1 control: text written in another code page.
                      PathCase{"ControlByteInLatin1", &Latin1, 28591, kConverted, "5 \x80", kFaultUndefinedInSource},
                      PathCase{"UndefinedByteOfWin1252", &Win1252, 1252, kConverted, "A\x81", kFaultUndefinedInSource},
                      PathCase{"NoneThroughWin1251", &None, 1251, kConverted, "\xC6\xF3\xEA", 0},
                      PathCase{"NoneUndefinedInItsCodePage", &None, 1252, kConverted, "A\x9D", kFaultUndefinedInSource},
                      PathCase{"NoneThroughUtf8", &None, 65001, kConverted, "\xD0\x96", 0},
                      // Read as UTF-8, bytes that are not lose what they held.
                      PathCase{"NoneNotUtf8ThroughUtf8", &None, 65001, kConverted, "caf\xE9", kFaultUndefinedInSource},
                      PathCase{"Utf8BytesInLatin1", &Latin1, 28591, kConverted, "Zo\xC3\xAB", kFaultLooksUtf8},
                      PathCase{"Utf8BytesInNone", &None, 1252, kConverted, "\xE2\x82\xAC", kFaultLooksUtf8},
                      PathCase{"MalformedUtf8IsNotUtf8", &Latin1, 28591, kConverted, "\xC3(", 0},
                      PathCase{"AsciiIsNotUtf8Text", &Latin1, 28591, kConverted, "plain", 0},
                      PathCase{"StoredNul", &Latin1, 28591, kConverted, QByteArray("a\0b", 3), kFaultNulCharacter},
                      PathCase{"Utf8ColumnMalformed", &Utf8, 65001, kConverted, "\xC3", kFaultUndefinedInSource},
                      PathCase{"Utf8ColumnWellFormed", &Utf8, 65001, kConverted, "\xE2\x82\xAC", 0},
                      // A CHAR column stays WIN1252; the engine's table cannot take 0x81 back.
                      PathCase{"KeptTakesItsLettersBack", &Win1252, 1252, kKept, "5 \x80\xE9", 0},
                      PathCase{"KeptCannotTakeUndefinedBack", &Win1252, 1252, kKept, "A\x81",
                               kFaultUndefinedInSource | kFaultNotInTarget},
                      // A NONE CHAR column stays NONE and gets its bytes back, whatever they are.
                      PathCase{"NoneKeptAsBytes", &None, 1252, kBytes, "\xE9\xE9", 0},
                      PathCase{"BinaryLeftAlone", &Octets, 0, kBytes, "\xFF\x00", 0},
                      PathCase{"BinaryDeclaredUtf8", &Octets, 0, kConverted, "\xFF\x00", kFaultNotInTarget}),
    [](const ::testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

TEST(TextRead, AsStepTwoReadsIt)
{
    EXPECT_EQ(TTextPath(None(), CodePage(1251), kConverted).Read("\xC6\xF3\xEA"), QStringLiteral("Жук"));
    EXPECT_EQ(TTextPath(None(), CodePage(65001), kConverted).Read("\xD0\x96"), QStringLiteral("Ж"));
    EXPECT_EQ(TTextPath(Octets(), nullptr, kBytes).Read("\xFF"), QStringLiteral("\u00FF"));
}

TEST(Utf8Shape, WellFormedAndMultiByte)
{
    bool multi = false;
    EXPECT_TRUE(IsWellFormedUtf8("\xF0\x9F\x98\x80", &multi));
    EXPECT_TRUE(multi);
    EXPECT_TRUE(IsWellFormedUtf8("abc", &multi));
    EXPECT_FALSE(multi);
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
        EXPECT_FALSE(IsWellFormedUtf8(bad)) << bad;
}

// The engine's tables, read the way the check reads them.
TEST(EngineCharsetTables, MatchWhatTheEngineDoes)
{
    const QString missing = InstalledFirebirdMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    TFbConnection db;
    Profile(dir.filePath(QStringLiteral("tables.fdb")), QStringLiteral("UTF8"), true).ApplyTo(db);
    db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8"));

    const TCharsetTable win1252 = TCharsetTable::FromEngine(db, QStringLiteral("WIN1252"), 1);
    EXPECT_EQ(win1252.Kind(), TCharsetTable::TKind::SingleByte);
    EXPECT_EQ(win1252.ToUnicode(0x41), 0x41);
    EXPECT_EQ(win1252.ToUnicode(0x80), 0x20AC);
    EXPECT_EQ(win1252.ToUnicode(0x81), 0);
    EXPECT_FALSE(win1252.Defined(0x81));
    EXPECT_TRUE(win1252.Defined(0x00));
    EXPECT_EQ(win1252.FromUnicode(0x20AC), 0x80);
    EXPECT_EQ(win1252.FromUnicode(0x0081), -1);

    // WIN1253 leaves 0x81 and 0xAA undefined; the engine reads both as U+0000.
    const TCharsetTable win1253 = TCharsetTable::FromEngine(db, QStringLiteral("WIN1253"), 1);
    EXPECT_EQ(win1253.ToUnicode(0x81), 0);
    EXPECT_EQ(win1253.ToUnicode(0xAA), 0);
    EXPECT_EQ(win1253.ToUnicode(0xC1), 0x0391);
    EXPECT_EQ(win1253.FromUnicode(0x0391), 0xC1);

    EXPECT_EQ(TCharsetTable::FromEngine(db, QStringLiteral("UTF8"), 4).Kind(), TCharsetTable::TKind::Utf8);
    EXPECT_EQ(TCharsetTable::FromEngine(db, QStringLiteral("SJIS_0208"), 2).Kind(), TCharsetTable::TKind::Other);
    EXPECT_THROW(TCharsetTable::FromEngine(db, QStringLiteral("WIN1252; DROP"), 1), Error);
    db.DropDatabase();
}

} // namespace
} // namespace recodex
