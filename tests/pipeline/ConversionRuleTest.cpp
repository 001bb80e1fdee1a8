// Which columns step 3 declares UTF8 and why it leaves the others: the one
// rule that step 3, its log, the check and the verification all read. Each
// row is a column as the catalog describes it; the skip decides both what
// step 3 logs and what the check reports as converted.
#include "pipeline/TextColumns.h"

#include "catalog/EngineTraits.h"

#include <gtest/gtest.h>

namespace recodex {
namespace {

constexpr int kChar = 14;
constexpr int kVarchar = 37;
constexpr int kBlob = 261;
constexpr int kInteger = 8;

struct RuleCase {
    const char* name;
    TTextColumnKind kind;
    int odsMajor = 12;
    bool allText = false;
    TConversionSkip expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

TTextColumnKind Column(int fieldType, int charsetId, int subType = 0)
{
    TTextColumnKind kind;
    kind.FieldType = fieldType;
    kind.SubType = subType;
    kind.CharsetId = charsetId;
    kind.Relation = QStringLiteral("ITEMS");
    return kind;
}

template <class Change>
TTextColumnKind With(TTextColumnKind kind, Change change)
{
    change(kind);
    return kind;
}

class ConversionRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ConversionRule, DecidesWhatStepThreeDoesWithTheColumn)
{
    const RuleCase& c = GetParam();
    const TEngineTraits& engine = TEngineTraits::ForOds(c.odsMajor);
    EXPECT_EQ(ConversionSkip(c.kind, engine, c.allText), c.expected);
    EXPECT_EQ(ConvertsToUtf8(c.kind, engine, c.allText), c.expected == TConversionSkip::Converts);
}

using S = TConversionSkip;
INSTANTIATE_TEST_SUITE_P(
    Columns, ConversionRule,
    ::testing::Values(
        RuleCase{"VarcharWin1252", Column(kVarchar, 53), 12, false, S::Converts},
        RuleCase{"VarcharNoneOds11", Column(kVarchar, 0), 11, false, S::Converts},
        RuleCase{"VarcharUtf8Already", Column(kVarchar, 4), 12, false, S::NotListed},
        RuleCase{"VarcharWithoutCharset", Column(kVarchar, -1), 12, false, S::NotListed},
        RuleCase{"Integer", Column(kInteger, -1), 12, true, S::NotListed},
        RuleCase{"ViewColumn", With(Column(kVarchar, 53), [](auto& k) { k.FromView = true; }), 12, false, S::NotListed},
        RuleCase{"CharWithoutAllText", Column(kChar, 53), 12, false, S::NotListed},
        RuleCase{"CharWithAllText", Column(kChar, 53), 12, true, S::Converts},
        RuleCase{"EngineTableByName",
                 With(Column(kVarchar, 53), [](auto& k) { k.Relation = QStringLiteral("MON$ATTACHMENTS"); }), 12, false,
                 S::NotListed},
        RuleCase{"SystemTableByFlag", With(Column(kVarchar, 53), [](auto& k) { k.SystemRelation = true; }), 12, false,
                 S::SystemTable},
        // Step 3 leaves system domains and OCTETS on every ODS; the check
        // must not count them as converted on ODS 11 either.
        RuleCase{"SystemDomainOds11", With(Column(kVarchar, 53), [](auto& k) { k.SystemDomain = true; }), 11, false,
                 S::SystemDomain},
        RuleCase{"OctetsOds11", Column(kVarchar, 1), 11, false, S::Binary},
        RuleCase{"OctetsOds13", Column(kChar, 1), 13, true, S::Binary},
        RuleCase{"TextBlobOds11", Column(kBlob, 53, 1), 11, true, S::Converts},
        RuleCase{"TextBlobOds12", Column(kBlob, 53, 1), 12, true, S::Blob},
        RuleCase{"NoneTextBlobOds11", Column(kBlob, 0, 1), 11, true, S::Blob},
        RuleCase{"BinaryBlob", Column(kBlob, 53, 0), 11, true, S::NotListed},
        RuleCase{"CharArray", With(Column(kChar, 53), [](auto& k) { k.Dimensions = 1; }), 12, true, S::Array},
        RuleCase{"VarcharArray", With(Column(kVarchar, 53), [](auto& k) { k.Dimensions = 2; }), 12, false,
                 S::Converts}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace recodex
