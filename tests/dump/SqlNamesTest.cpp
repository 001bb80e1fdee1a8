// Quoting of table and column names and the table-name list as text. A name
// that holds a double quote must stay one identifier: the injection name
// `a"; DROP TABLE x; --` is the case to watch.
#include "dump/SqlNames.h"

#include <gtest/gtest.h>

namespace recodex {
namespace {

// One row of the quoting table: the raw name, whether quoting is asked for, and the exact text
// Quote must give back.
struct QuoteCase {
    const char* name;
    QString raw;
    bool quoteNames;
    QString expected;
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteName : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteName, QuotesWhenAskedOrNeededAndDoublesInnerQuotes)
{
    EXPECT_EQ(TFbSQLInfo::Quote(GetParam().raw, GetParam().quoteNames), GetParam().expected);
}

// Quote adds double quotes when asked, or when the name is not uppercase letters, digits, $ and _
// with no leading digit. The Injection row stays one identifier because its inner quote is
// doubled. An empty name stays empty even when quoting is asked for. The lambda turns each row's
// name into the test's suffix, so the names must stay unique.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteName,
                         ::testing::Values(QuoteCase{"UpperIdentifierPlain", "COLORS", false, "COLORS"},
                                           QuoteCase{"UpperIdentifierAsked", "COLORS", true, "\"COLORS\""},
                                           QuoteCase{"DollarAndDigits", "A$1_B", false, "A$1_B"},
                                           QuoteCase{"LowerCaseNeedsQuotes", "colors", false, "\"colors\""},
                                           QuoteCase{"BlankNeedsQuotes", "MY TABLE", false, "\"MY TABLE\""},
                                           QuoteCase{"NonAsciiNeedsQuotes", QStringLiteral("GR\u00d6SSE"), false,
                                                     QStringLiteral("\"GR\u00d6SSE\"")},
                                           QuoteCase{"LeadingDigitNeedsQuotes", "1A", false, "\"1A\""},
                                           QuoteCase{"Injection", "a\"; DROP TABLE x; --", false,
                                                     "\"a\"\"; DROP TABLE x; --\""},
                                           QuoteCase{"QuotedLookingRawName", "\"X\"", true, "\"\"\"X\"\"\""},
                                           QuoteCase{"Empty", "", true, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NameList, ReadsQuotedAndPlainNamesAndWritesThemBack)
{
    // The reader splits on ; and , outside quotes and trims blanks. It drops the empty entry
    // between the two commas and the one after the last semicolon. It turns "" inside a quoted
    // name into one quote, so "x,y" keeps its comma.
    const QStringList names = NamesToList(
        QStringLiteral(" colors ; \"My Table\",\"a\"\"; DROP TABLE x; --\" ,, \"x,y\";"));
    EXPECT_EQ(names, (QStringList{"colors", "My Table", "a\"; DROP TABLE x; --", "x,y"}));
    // Writing joins with ; and quotes only the names holding a blank, quote or comma, so lowercase
    // colors goes back bare, unlike Quote's rule.
    EXPECT_EQ(NamesFromList(names), QStringLiteral("colors;\"My Table\";\"a\"\"; DROP TABLE x; --\";\"x,y\""));
    EXPECT_EQ(NamesToList(NamesFromList(names)), names);
}

TEST(NameList, UnquoteUndoesQuoteRaw)
{
    // The lone quote is the edge where unquoting must tell doubled inner quotes from the enclosing
    // pair.
    for (const QString& raw : {QStringLiteral("a\"b"), QStringLiteral("\""), QStringLiteral("plain")})
        EXPECT_EQ(TFbSQLInfo::Unquote(TFbSQLInfo::QuoteRaw(raw)), raw);
}

} // namespace
} // namespace recodex
