// Stored text followed along the conversion's road: which values will not
// come through, for every combination of declared character set, the
// settings' Charset, the ANSI code page (1252 here) and the column's fate
// (converted to UTF8 or left as it is). And the engine's own character set
// tables, which the road is built from.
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

struct PathCase {
    const char* name;
    const TCharsetTable& (*source)();
    const TCharsetTable& (*connection)();
    bool converted;
    int targetBytes;
    QByteArray raw;
    unsigned faults;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TextPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(TextPathTest, FollowsTheValue)
{
    const PathCase& c = GetParam();
    const TTextPath path(c.source(), c.connection(), AnsiCodec::forCodePage(1252), c.converted, c.targetBytes);
    EXPECT_EQ(path.Follow(c.raw), c.faults);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, TextPathTest,
    ::testing::Values(
        PathCase{"PlainLatin1", &Latin1, &Latin1, true, 0, "Zo\xEB", 0},
        PathCase{"PlainWin1252ThroughItself", &Win1252, &Win1252, true, 0, "5 \x80", 0},
        PathCase{"EuroCannotPassLatin1", &Win1252, &Latin1, true, 0, "5 \x80", kFaultNotInConnection},
        PathCase{"AccentsPassLatin1", &Win1252, &Latin1, true, 0, "caf\xE9", 0},
        // Transliterated, 0x81 becomes U+0000; read as it is, code page 1252 has nothing for it either.
        PathCase{"UndefinedByteTransliterated", &Win1252, &Latin1, true, 0, "A\x81", kFaultUndefinedInSource},
        PathCase{"UndefinedByteReadAsItIs", &Win1252, &Win1252, true, 0, "A\x81",
                 kFaultUndefinedInSource | kFaultInvalidInAnsi},
        PathCase{"NoneUndefinedInCodePage", &None, &Latin1, true, 0, "A\x9D", kFaultInvalidInAnsi},
        PathCase{"NoneDefinedInCodePage", &None, &Latin1, true, 0, "\x80\xE9", 0},
        PathCase{"Utf8BytesInLatin1", &Latin1, &Latin1, true, 0, "Zo\xC3\xAB", kFaultLooksUtf8},
        PathCase{"Utf8BytesInNone", &None, &None, true, 0, "\xE2\x82\xAC", kFaultLooksUtf8},
        PathCase{"MalformedUtf8IsNotUtf8", &Latin1, &Latin1, true, 0, "\xC3(", 0},
        PathCase{"AsciiIsNotUtf8Text", &Latin1, &Latin1, true, 0, "plain", 0},
        PathCase{"StoredNul", &Latin1, &Latin1, true, 0, QByteArray("a\0b", 3), kFaultNulCharacter},
        // A CHAR column stays ISO8859_1: byte 0x80 reads as the euro sign, which it cannot take back.
        PathCase{"CharCannotTakeTheEuroBack", &Latin1, &Latin1, false, 0, "\x80", kFaultNotInTarget},
        PathCase{"CharTakesAccentsBack", &Latin1, &Latin1, false, 0, "\xE9", 0},
        PathCase{"NoneCharTooShortForUtf8", &None, &Latin1, false, 3, "\xE9\xE9", kFaultTooLongForTarget},
        PathCase{"NoneCharLongEnough", &None, &Latin1, false, 4, "\xE9\xE9", 0},
        PathCase{"Utf8ColumnMalformed", &Utf8, &Latin1, true, 0, "\xC3", kFaultUndefinedInSource},
        PathCase{"Utf8ColumnOutsideLatin1", &Utf8, &Latin1, true, 0, "\xE2\x82\xAC", kFaultNotInConnection},
        PathCase{"Utf8ColumnThroughUtf8", &Utf8, &Utf8, true, 0, "\xE2\x82\xAC", 0},
        PathCase{"BinaryLeftAlone", &Octets, &Latin1, false, 0, "\xFF\x00", 0},
        PathCase{"BinaryDeclaredUtf8", &Octets, &Latin1, true, 0, "\xFF\x00", kFaultNotInTarget}),
    [](const ::testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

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
