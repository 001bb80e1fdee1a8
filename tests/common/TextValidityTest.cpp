// Finding the first byte that is not valid text: the faults of UTF-8, of a
// multi-byte code page and of UTF-16, the line and column an editor shows for
// them, and files larger than a block, whose pieces must neither hide a fault
// nor invent one where a block's edge cuts a character.
#include "common/Error.h"
#include "common/TextValidity.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <optional>

using namespace recodex;

namespace {

struct Fault {
    qint64 offset, line, column;
    unsigned char byte;
};

struct ValidityCase {
    const char* name;
    QByteArray bytes;
    const char* encoding;
    std::optional<Fault> fault;
};

void PrintTo(const ValidityCase& row, std::ostream* os) { *os << row.name; }

class TextValidity : public testing::TestWithParam<ValidityCase> {};

void expectFault(const std::optional<TInvalidText>& found, const std::optional<Fault>& fault)
{
    ASSERT_EQ(found.has_value(), fault.has_value());
    if (!fault)
        return;
    EXPECT_EQ(found->offset, fault->offset);
    EXPECT_EQ(found->line, fault->line);
    EXPECT_EQ(found->column, fault->column);
    EXPECT_EQ(found->byte, fault->byte);
}

TEST_P(TextValidity, FindsTheFirstInvalidByte)
{
    expectFault(findInvalidText(GetParam().bytes, GetParam().encoding), GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextValidity,
    testing::Values(
        ValidityCase{"utf8_valid", "a \xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E\r\nx", "UTF-8", std::nullopt},
        // A Latin-1 letter in a UTF-8 file, as an editor saves it.
        ValidityCase{"utf8_latin1_letter", "ok\r\ncaf\xE9 x", "UTF-8", Fault{7, 2, 4, 0xE9}},
        ValidityCase{"utf8_lone_continuation", "a\x80", "UTF-8", Fault{1, 1, 2, 0x80}},
        ValidityCase{"utf8_overlong", QByteArray("\xC0\x80", 2), "UTF-8", Fault{0, 1, 1, 0xC0}},
        ValidityCase{"utf8_encoded_surrogate", "x\xED\xA0\x80", "UTF-8", Fault{1, 1, 2, 0xED}},
        ValidityCase{"utf8_cut_by_the_end", "ab\xE2\x82", "UTF-8", Fault{2, 1, 3, 0xE2}},
        // Columns count characters: a two-byte and a four-byte one before it.
        ValidityCase{"utf8_columns_count_characters", "\xC3\xA9\xF0\x9D\x84\x9E\xFF", "UTF-8", Fault{6, 1, 3, 0xFF}},
        ValidityCase{"every_line_break_kind", "a\rb\nc\r\nd\xFF", "UTF-8", Fault{8, 4, 2, 0xFF}},
        // A single-byte code page holds every byte.
        ValidityCase{"windows_1252_any_bytes", "\x81\x8D\x90\xFF", "windows-1252", std::nullopt},
        ValidityCase{"shift_jis_valid", "a\x82\xA0z", "Shift_JIS", std::nullopt},
        ValidityCase{"shift_jis_lead_without_trail", "a\x82\xA0z\x82z", "Shift_JIS", Fault{4, 1, 4, 0x82}},
        ValidityCase{"shift_jis_lead_cut_by_the_end", "a\x82", "Shift_JIS", Fault{1, 1, 2, 0x82}},
        ValidityCase{"utf16le_valid_with_a_pair", QByteArray("a\0\x34\xD8\x1E\xDD\n\0b\0", 10), "UTF-16LE",
                     std::nullopt},
        ValidityCase{"utf16le_high_without_low",
                     QByteArray("a\0\x34\xD8"
                                "b\0",
                                6),
                     "UTF-16LE", Fault{2, 1, 2, 0x34}},
        ValidityCase{"utf16le_low_alone", QByteArray("\n\0\x1E\xDD", 4), "UTF-16LE", Fault{2, 2, 1, 0x1E}},
        ValidityCase{"utf16le_high_cut_by_the_end", QByteArray("\x34\xD8", 2), "UTF-16LE", Fault{0, 1, 1, 0x34}},
        ValidityCase{"utf16be_odd_last_byte", QByteArray("\0a\0", 3), "UTF-16BE", Fault{2, 1, 2, 0x00}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TextValidityErrors, UnknownEncodingIsAnError)
{
    EXPECT_THROW(findInvalidText(QByteArray("x"), "no-such-encoding"), Error);
}

// Block edges fall inside characters at every offset near them: nothing is
// found in valid text, and a fault far into the file is found at its place.
TEST(TextValidityBlocks, EdgesNeitherHideNorInventFaults)
{
    for (int shift = 0; shift < 4; ++shift) {
        QByteArray text(shift, 'x');
        while (text.size() < 3 * 65536)
            text += "\xE2\x82\xAC\xC3\xA9\r\n"; // euro sign, e acute
        EXPECT_FALSE(findInvalidText(text, "UTF-8")) << "shift " << shift;

        const qsizetype lines = text.count('\n');
        QByteArray faulty = text + "ab\xE9";
        const auto found = findInvalidText(faulty, "UTF-8");
        ASSERT_TRUE(found) << "shift " << shift;
        EXPECT_EQ(found->offset, text.size() + 2);
        EXPECT_EQ(found->line, lines + 1);
        EXPECT_EQ(found->column, 3);
    }
}

// A code page line longer than a block is checked whole, and the check reads
// from where the device stands (behind a byte-order mark, say).
TEST(TextValidityBlocks, LongCodePageLineFromTheDevicePosition)
{
    QByteArray line;
    while (line.size() < 200000)
        line += "\x82\xA0"; // hiragana a, two bytes
    QBuffer buffer;
    buffer.setData("\xEF\xBB\xBF" + line + "\x82z\r\n");
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(buffer.seek(3));
    const auto found = findInvalidText(buffer, "Shift_JIS");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, line.size());
    EXPECT_EQ(found->line, 1);
    EXPECT_EQ(found->column, line.size() / 2 + 1);
}

TEST(TextValidityText, DescribesTheFault)
{
    EXPECT_EQ(describeInvalidText(TInvalidText{7, 2, 4, 0xE9}, "UTF-8"),
              "the byte E9 at line 2, column 4 is not valid UTF-8");
}

} // namespace
