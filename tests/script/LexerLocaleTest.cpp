// The lexer under a German system locale, whose decimal separator is ",":
// a text must lex the same as under any other locale.
#include "sql/SqlParser.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace recodex;

namespace {

TEST(LexerLocale, DecimalSeparatorIsThePointWhateverTheSystemLocale)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), ",") << "this test runs under a German locale (CMake sets it)";
    TParser neutral(QStringLiteral("1.5 2,5"));
    EXPECT_EQ(neutral.DecSeparator(), u'.');
    std::vector<std::pair<int, QString>> tokens;
    for (int code = neutral.GetNextToken(); code != TokenEnd; code = neutral.GetNextToken())
        tokens.emplace_back(code, neutral.Lexem());
    const std::vector<std::pair<int, QString>> expected{{TokenNumber, "1.5"},
                                                        {TokenNumber, "2"},
                                                        {symComma, ","},
                                                        {TokenNumber, "5"}};
    EXPECT_EQ(tokens, expected);
}

} // namespace
