// Lexer behaviour: token classes and their edge cases, options, errors,
// positions, and the round trip of generated text.
#include "support/ScriptGenerators.h"
#include "TokenRecords.h"

#include "common/Error.h"
#include "sql/SqlParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace recodex;
using namespace recodex::testing;

namespace {

using Tokens = std::vector<std::pair<int, QString>>;

// Reads tokens until TokenEnd. Lexem() is read right after each GetNextToken, so each code is
// paired with the text of its own token.
Tokens lex(TParser& p)
{
    Tokens out;
    for (int code = p.GetNextToken(); code != TokenEnd; code = p.GetNextToken())
        out.emplace_back(code, p.Lexem());
    return out;
}

// One table-driven case: the input text, the exact tokens expected, and options to set before the
// first token is read.
struct LexCase {
    const char* name;
    const char16_t* input;
    Tokens expected;
    // When this is empty, the parser keeps its defaults: blanks omitted, keywords uppered, string
    // quotes stripped.
    std::function<void(TParser&)> configure = nullptr;
    bool neutral = false; // TParser instead of TFbParser
};

// Makes gtest print just the case name when a test fails.
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class LexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerCases, GivesTheTokens)
{
    const LexCase& c = GetParam();
    // The char16_t literal is taken as UTF-16, so inputs such as "Ωmega" and "sélect" reach the
    // lexer intact.
    const QString input = QString::fromUtf16(c.input);
    // Both parser kinds are held as TParser, so the rest of the test is the same for each.
    std::unique_ptr<TParser> p;
    if (c.neutral)
        p = std::make_unique<TParser>(input);
    else
        p = std::make_unique<TFbParser>(input);
    if (c.configure)
        c.configure(*p);
    const Tokens got = lex(*p);
    // The sizes are asserted first so the indexing below stays in range for both vectors.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, c.expected[i].first) << "token " << i;
        EXPECT_EQ(got[i].second, c.expected[i].second) << "token " << i;
    }
    // The end is sticky: asking again after TokenEnd still gives TokenEnd, with an empty lexeme.
    EXPECT_EQ(p->GetNextToken(), TokenEnd) << "TokenEnd repeats";
    EXPECT_TRUE(p->Lexem().isEmpty());
}

// With blanks kept, runs of spaces, tabs and line breaks come back as TokenBlank instead of being
// skipped.
const auto keepBlanks = [](TParser& p) { p.SetOmitBlank(false); };
const auto asWritten = [](TParser& p) { p.SetUppered(false); };
const auto withQuotes = [](TParser& p) { p.SetQuotedString(true); };
const auto noComments = [](TParser& p) { p.SetOmitComment(true); };
// Turns off only line comments, so "--" lexes as two "-" symbols.
const auto noLineComments = [](TParser& p) { p.SetOmitInlineComment(true); };
const auto noKeywords = [](TParser& p) { p.SetOmitKeywords(true); };

// Several rules show up across these cases. A number has no sign, exponent or bare point: "12.e5"
// gives 12, ".", e5. Two-character operators such as "<>" and "||" come back as single-character
// symbols. A doubled quote splits a string into two tokens. An unclosed string, name or comment
// runs to the end of the text instead of raising.
INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerCases,
    ::testing::Values(
        LexCase{"empty", u"", {}}, LexCase{"blanks_only_kept", u" \t\r\n \n", {{TokenBlank, " \t\r\n \n"}}, keepBlanks},
        LexCase{"blanks_only_omitted", u" \t\r\n", {}},
        LexCase{"number_with_point", u"12.34", {{TokenNumber, "12.34"}}},
        LexCase{"number_then_point", u"12.", {{TokenNumber, "12"}, {symPoint, "."}}},
        LexCase{"number_point_letter", u"12.e5", {{TokenNumber, "12"}, {symPoint, "."}, {TokenIdent, "e5"}}},
        LexCase{"point_then_number", u".5", {{symPoint, "."}, {TokenNumber, "5"}}},
        LexCase{"number_then_letters", u"12ab3", {{TokenNumber, "12"}, {TokenIdent, "ab3"}}},
        LexCase{"no_sign_no_exponent", u"-1e5", {{TokenSymbol, "-"}, {TokenNumber, "1"}, {TokenIdent, "e5"}}},
        LexCase{"minus_between_names", u"a-b", {{TokenIdent, "a"}, {TokenSymbol, "-"}, {TokenIdent, "b"}}},
        LexCase{"not_equal_is_two_symbols", u"<>", {{TokenSymbol, "<"}, {TokenSymbol, ">"}}},
        LexCase{"concat_is_two_symbols",
                u"a||b",
                {{TokenIdent, "a"}, {TokenSymbol, "|"}, {TokenSymbol, "|"}, {TokenIdent, "b"}}},
        LexCase{"sql_symbols_from_table",
                u"(*),.:;=?@/",
                {{symOpenParen, "("},
                 {symStar, "*"},
                 {symCloseParen, ")"},
                 {symComma, ","},
                 {symPoint, "."},
                 {symColon, ":"},
                 {symSemicolon, ";"},
                 {symEqual, "="},
                 {symQuestion, "?"},
                 {symAt, "@"},
                 {symSlash, "/"}}},
        LexCase{"line_comment_after_name",
                u"abc--x y\nd",
                {{TokenIdent, "abc"}, {TokenComment, "--x y"}, {TokenIdent, "d"}}},
        LexCase{"line_comment_ends_at_cr", u"--x\rd", {{TokenComment, "--x"}, {TokenIdent, "d"}}},
        LexCase{"line_comments_off",
                u"a--b",
                {{TokenIdent, "a"}, {TokenSymbol, "-"}, {TokenSymbol, "-"}, {TokenIdent, "b"}},
                noLineComments},
        LexCase{"block_comment",
                u"a/* x\r\n y */b",
                {{TokenIdent, "a"}, {TokenComment, "/* x\r\n y */"}, {TokenIdent, "b"}}},
        LexCase{"block_comment_opener_and_slash", u"/*/a", {{TokenComment, "/*/"}, {TokenIdent, "a"}}},
        LexCase{"block_comment_ends_at_first_closer",
                u"/**/*/",
                {{TokenComment, "/**/"}, {symStar, "*"}, {symSlash, "/"}}},
        LexCase{"comments_skipped", u"a /*x*/ --y\n b", {{TokenIdent, "a"}, {TokenIdent, "b"}}, noComments},
        LexCase{"blank_comment_blank_kept",
                u" /*x*/ ",
                {{TokenBlank, " "}, {TokenComment, "/*x*/"}, {TokenBlank, " "}},
                keepBlanks},
        LexCase{"hash_and_dollar_words",
                u"#tmp $x a$b a#b",
                {{TokenIdent, "#tmp"}, {TokenIdent, "$x"}, {TokenIdent, "a$b"}, {TokenIdent, "a#b"}}},
        LexCase{"non_ascii_word", u"Ωmega über", {{TokenIdent, "Ωmega"}, {TokenIdent, "über"}}},
        LexCase{"keyword_uppered", u"select SeLeCt", {{kwSelect, "SELECT"}, {kwSelect, "SELECT"}}},
        LexCase{"keyword_as_written", u"select SeLeCt", {{kwSelect, "select"}, {kwSelect, "SeLeCt"}}, asWritten},
        LexCase{"quoted_keyword_is_name", u"\"select\"", {{TokenIdent, "\"select\""}}},
        LexCase{"keywords_off", u"select", {{TokenIdent, "select"}}, noKeywords},
        LexCase{"non_ascii_letter_never_keyword", u"sélect", {{TokenIdent, "sélect"}}},
        LexCase{"firebird_keywords",
                u"set term ^ ;",
                {{kwSet, "SET"}, {kwTerm, "TERM"}, {TokenSymbol, "^"}, {symSemicolon, ";"}}},
        LexCase{"firebird_declare_and_first",
                u"declare first rows",
                {{kwDeclare, "DECLARE"}, {kwFirst, "FIRST"}, {kwRows, "ROWS"}}},
        LexCase{"string_content", u"'a b'", {{TokenString, "a b"}}},
        LexCase{"string_with_quotes", u"'a b'", {{TokenString, "'a b'"}}, withQuotes},
        LexCase{"doubled_quote_two_strings", u"'it''s'", {{TokenString, "it"}, {TokenString, "s"}}},
        LexCase{
            "doubled_quote_two_strings_quoted", u"'it''s'", {{TokenString, "'it'"}, {TokenString, "'s'"}}, withQuotes},
        LexCase{"empty_string", u"''", {{TokenString, ""}}},
        LexCase{"double_quote_in_sql_is_name", u"\"a\"\"b\"", {{TokenIdent, "\"a\""}, {TokenIdent, "\"b\""}}},
        LexCase{"unclosed_string", u"x 'ab\ncd", {{TokenIdent, "x"}, {TokenString, "ab\ncd"}}},
        LexCase{"unclosed_string_quoted", u"'ab", {{TokenString, "'ab"}}, withQuotes},
        LexCase{"unclosed_lone_quote", u"'", {{TokenString, ""}}},
        LexCase{"unclosed_name", u"\"ab", {{TokenIdent, "\"ab"}}},
        LexCase{"unclosed_block_comment", u"a /* b", {{TokenIdent, "a"}, {TokenComment, "/* b"}}},
        // Firebird's q'x...x' literal is one string, whatever stands inside:
        // the bracket pairs close with their partner, any other character
        // (a blank too) with itself, and only before a single quote.
        LexCase{"q_literal_braces", u"q'{it's; ok}' x", {{TokenString, "it's; ok"}, {TokenIdent, "x"}}},
        LexCase{"q_literal_kept_whole",
                u"q'{it's; ok}';",
                {{TokenString, "q'{it's; ok}'"}, {symSemicolon, ";"}},
                withQuotes},
        LexCase{"q_literal_parens_upper_q", u"Q'(a(b)c)'", {{TokenString, "a(b)c"}}},
        LexCase{"q_literal_brackets", u"q'[a]b]'", {{TokenString, "a]b"}}},
        LexCase{"q_literal_angles", u"q'<a>b>'", {{TokenString, "a>b"}}},
        LexCase{"q_literal_same_character", u"q'!a'b!'", {{TokenString, "a'b"}}},
        LexCase{"q_literal_blank_delimiter", u"q' a;b '", {{TokenString, "a;b"}}},
        LexCase{"q_literal_after_number", u"1q'{z}'", {{TokenNumber, "1"}, {TokenString, "z"}}},
        LexCase{"q_literal_unclosed", u"q'{a;b", {{TokenString, "q'{a;b"}}, withQuotes},
        LexCase{"q_inside_a_word_is_no_literal", u"seq'a;b'", {{TokenIdent, "seq"}, {TokenString, "a;b"}}},
        LexCase{"q_alone_is_a_name", u"q 'a' q", {{TokenIdent, "q"}, {TokenString, "a"}, {TokenIdent, "q"}}},
        LexCase{"q_quote_at_the_end", u"q'", {{TokenIdent, "q"}, {TokenString, ""}}},
        LexCase{"del_is_punctuation", u"\x7f", {{TokenSymbol, "\x7f"}}},
        LexCase{.name = "neutral_double_quote_is_literal",
                .input = u"\"a\" 'b'",
                .expected = {{TokenString, "a"}, {TokenString, "b"}},
                .neutral = true},
        LexCase{
            .name = "neutral_line_comment",
            .input = u"a//b\n-- c",
            .expected = {{TokenIdent, "a"}, {TokenComment, "//b"}, {symMinus, "-"}, {symMinus, "-"}, {TokenIdent, "c"}},
            .neutral = true},
        LexCase{.name = "neutral_has_no_q_literal",
                .input = u"q'a b'",
                .expected = {{TokenIdent, "q"}, {TokenString, "a b"}},
                .neutral = true},
        LexCase{.name = "neutral_symbols_and_keywords",
                .input = u"$ # < and Or",
                .expected = {{symDollar, "$"}, {symHash, "#"}, {symLess, "<"}, {nkwAnd, "AND"}, {nkwOr, "OR"}},
                .neutral = true}),
    CaseName());

// The message field is the expected prefix. The test appends the character itself and a closing
// quote.
struct BadCharCase {
    const char* name;
    QChar c;
    const char* message;
};

void PrintTo(const BadCharCase& c, std::ostream* os) { *os << c.name; }

class UnknownCharacter : public ::testing::TestWithParam<BadCharCase> {};

TEST_P(UnknownCharacter, RaisesAndStaysOnTheCharacter)
{
    const BadCharCase& c = GetParam();
    // In "ab " plus the character plus "c", the unknown character sits at offset 3.
    TFbParser p(QStringLiteral("ab ") + c.c + QChar(u'c'));
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    // The error is tried twice. Because the position stays at 3, the second call raises the same
    // error, so the character is never silently skipped.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            p.GetNextToken();
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message) + c.c + QChar(u'\''));
        }
        EXPECT_EQ(p.CurrPos(), 3) << "the lexer stays on the character";
    }
}

// Tab, CR and LF count as blanks, but these control characters do not, so each one raises.
INSTANTIATE_TEST_SUITE_P(
    Lexer, UnknownCharacter,
    ::testing::Values(BadCharCase{"form_feed", QChar(0x0C), "Parser: The unknown symbol $000C  '"},
                      BadCharCase{"nul", QChar(0x00), "Parser: The unknown symbol $0000  '"},
                      BadCharCase{"unit_separator", QChar(0x1F), "Parser: The unknown symbol $001F  '"},
                      BadCharCase{"vertical_tab", QChar(0x0B), "Parser: The unknown symbol $000B  '"}),
    CaseName());

struct LineBreakCase {
    const char* name;
    const char16_t* breakText;
};

void PrintTo(const LineBreakCase& c, std::ostream* os) { *os << c.name; }

class LinesInStrings : public ::testing::TestWithParam<LineBreakCase> {};

// A literal with two line breaks moves the line on by two when strings are
// tracked, whatever the break characters; the fast form does not count them.
// A q-literal counts them the same way, its delimiter included.
TEST_P(LinesInStrings, CountEachBreakOnce)
{
    const QString br = QString::fromUtf16(GetParam().breakText);
    // Both forms hold two breaks: a plain quoted string, and a q-literal delimited by braces.
    QStringList forms{QStringLiteral("'a") + br + QStringLiteral("b") + br + QStringLiteral("cd'"),
                      QStringLiteral("q'{a") + br + QStringLiteral("b") + br + QStringLiteral("cd}'")};
    // A two-character CR LF cannot be a single q delimiter, so only single-character breaks get
    // this form. It holds three breaks, because the delimiter itself is one.
    if (br.size() == 1) // a line break as the delimiter
        forms << QStringLiteral("q'") + br + QStringLiteral("b") + br + QStringLiteral("cd") + br + QStringLiteral("'");
    for (const QString& literal : forms) {
        // The breaks are counted from the literal itself, so the delimiter form expects three and
        // the others two.
        const qint64 breaks = literal.count(br);
        const QString text = QStringLiteral("x ") + literal + QStringLiteral(" y");
        for (const bool tracked : {true, false}) {
            TFbParser p(text);
            p.SetAdvancedStringParsing(tracked);
            p.GetNextToken();
            ASSERT_EQ(p.GetNextToken(), TokenString) << literal.toStdString();
            EXPECT_EQ(p.CurrLine(), tracked ? breaks : 0) << "tracked " << tracked << " " << literal.toStdString();
            ASSERT_EQ(p.GetNextToken(), TokenIdent);
            if (tracked) {
                EXPECT_EQ(p.PrevLine(), breaks);
                // The column is the length of the literal after its last break. For "'a\nb\ncd'",
                // that is 8 - 4 - 1 = 3, the column of the blank where y's scan began.
                EXPECT_EQ(p.PrevCol(), literal.size() - literal.lastIndexOf(br) - br.size())
                    << "the scan of y began at the blank after the literal";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lexer, LinesInStrings,
                         ::testing::Values(LineBreakCase{"crlf", u"\r\n"}, LineBreakCase{"lf", u"\n"},
                                           LineBreakCase{"cr", u"\r"}),
                         CaseName());

TEST(LexerPositions, ReportLinesColumnsAndOffsets)
{
    TFbParser p(QStringLiteral("ab\r\n  cd -- x\r\n\tef"));
    const TokenRecord ab = nextRecord(p);
    const TokenRecord cd = nextRecord(p);
    const TokenRecord comment = nextRecord(p);
    const TokenRecord ef = nextRecord(p);
    EXPECT_EQ(ab, (TokenRecord{TokenIdent, "ab", 0, 2, 0, 0, 0, 0, 2}));
    // Omitted blanks belong to the scan: it began right after "ab".
    EXPECT_EQ(cd, (TokenRecord{TokenIdent, "cd", 2, 8, 0, 0, 1, 2, 4}));
    EXPECT_EQ(comment, (TokenRecord{TokenComment, "-- x", 8, 13, 2, 1, 1, 4, 9}));
    EXPECT_EQ(ef, (TokenRecord{TokenIdent, "ef", 13, 18, 8, 1, 2, 9, 3}));
}

TEST(LexerPositions, BackUndoesOneScan)
{
    // Offsets: a at 0, the line break at 1, "/" at 2, the blank at 3, b at 4. Blanks come back as
    // tokens here, since the second token is the line break.
    TFbParser p(QStringLiteral("a\n/ b"));
    readerOptions(p);
    p.GetNextToken();
    p.GetNextToken(); // "\n"
    ASSERT_EQ(p.GetNextToken(), symSlash);
    EXPECT_EQ(p.PrevCol(), 0);
    ASSERT_EQ(p.GetNextToken(), TokenBlank);
    p.Back();
    EXPECT_EQ(p.CurrPos(), 3);
    EXPECT_EQ(p.CurrLine(), 1);
    EXPECT_EQ(p.CurrCol(), 1);
    EXPECT_EQ(p.GetNextToken(), TokenBlank);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), "b");
}

TEST(LexerPositions, ToBeginAndSetTextRewind)
{
    TFbParser p(QStringLiteral("a\nb"));
    lex(p);
    p.ToBegin();
    EXPECT_EQ(nextRecord(p), (TokenRecord{TokenIdent, "a", 0, 1, 0, 0, 0, 0, 1}));
    p.SetText(QStringLiteral("select"));
    EXPECT_EQ(p.GetNextToken(), kwSelect);
    EXPECT_EQ(p.CurrPos(), 6);
}

TEST(LexerSearch, ToLexemSkipsSubQueries)
{
    TFbParser p(QStringLiteral("select (select a from b where c) from t where x"));
    // With true, parenthesised sub-queries are skipped. The outer WHERE is at offset 40, and its
    // scan began at the blank at 39. The inner one's scan began at 23. A code that never appears
    // gives TokenEnd.
    EXPECT_EQ(p.ToLexem(kwWhere, true), kwWhere);
    EXPECT_EQ(p.PrevPos(), 39) << "the outer WHERE (its scan began at the blank)";
    p.ToBegin();
    EXPECT_EQ(p.ToLexem(kwWhere, false), kwWhere);
    EXPECT_EQ(p.PrevPos(), 23) << "the inner WHERE";
    p.ToBegin();
    EXPECT_EQ(p.ToLexem(kwWith, true), TokenEnd);
}

TEST(LexerSearch, ToLexemWithCodesStopsAtDepthZeroOrClosingParen)
{
    TFbParser p(QStringLiteral("a (order b) group c"));
    // A code listed inside parentheses is passed over: ORDER at depth 1 is ignored and GROUP is
    // found.
    EXPECT_EQ(p.ToLexem(std::vector<int>{kwOrder, kwGroup}), kwGroup);
    TFbParser nested(QStringLiteral("a (b) ) order c"));
    // With true, a closing parenthesis that has no opener stops the search before ORDER. Its scan
    // began at the blank at offset 5.
    EXPECT_EQ(nested.ToLexem(std::vector<int>{kwOrder}, true), symCloseParen);
    EXPECT_EQ(nested.PrevPos(), 5);
}

TEST(LexerVocabulary, ClauseListsAndQueries)
{
    TSQLParser sql(QString{});
    TFbParser fb(QString{});
    EXPECT_TRUE(sql.IsClauseLexem(kwIntersect));
    // The two dialects have different clause lists: only the plain SQL one knows INTERSECT, and
    // the Firebird one has PLAN.
    EXPECT_FALSE(fb.IsClauseLexem(kwIntersect));
    EXPECT_TRUE(fb.IsClauseLexem(kwPlan));
    // The order result is 1 when the first clause comes after the second, -1 when before, and 0
    // for the same clause. It is -2 when either one, here SELECT, is not a clause keyword.
    EXPECT_EQ(fb.CompareClauseLexems(kwOrder, kwWhere), 1) << "WHERE stands before ORDER";
    EXPECT_EQ(fb.CompareClauseLexems(kwWhere, kwOrder), -1);
    EXPECT_EQ(fb.CompareClauseLexems(kwGroup, kwGroup), 0);
    EXPECT_EQ(fb.CompareClauseLexems(kwGroup, kwSelect), -2);
    EXPECT_EQ(fb.GetSymbolByCode(symSemicolon), ";");
    // "-" still lexes as a TokenSymbol, but it has no entry in this table, so the lookup gives an
    // empty string.
    EXPECT_EQ(fb.GetSymbolByCode(symMinus), "") << "not in the SQL symbol table";
    EXPECT_EQ(TParser(QString{}).GetSymbolByCode(symBackslash), "\\");
    // The exact keyword counts make any change to either list show up here.
    EXPECT_EQ(fb.KeywordLexems()->count(), 77);
    EXPECT_EQ(sql.KeywordLexems()->count(), 50);
    TFbParser other(QString{});
    EXPECT_EQ(fb.KeywordLexems(), other.KeywordLexems()) << "tables are shared";
    EXPECT_FALSE(fb.IsMacroAllowed(TokenString));
    EXPECT_TRUE(fb.IsSelectModifier(kwDistinct));
    EXPECT_TRUE(fb.IsFunctionOrConst("NULL"));
}

// With blanks and comments kept and Uppered off, the lexemes joined give back
// the input, and each token starts where the previous one ended.
TEST(LexerProperty, LexemesJoinedGiveBackTheInput)
{
    // 300 seeded inputs are tested, and each failure names its seed so it can be reproduced alone.
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const QString input = generateTokenSoup(60, seed);
        TFbParser p(input);
        readerOptions(p);
        QString joined;
        qint64 at = 0;
        for (;;) {
            const TokenRecord t = nextRecord(p);
            if (t.code == TokenEnd)
                break;
            // Each scan must start exactly where the last one ended, and the offset must equal the
            // joined length. This proves no character was skipped or read twice.
            ASSERT_EQ(t.prevPos, at) << "seed " << seed;
            joined += t.lexem;
            at = t.currPos;
            ASSERT_EQ(at, joined.size()) << "seed " << seed;
        }
        ASSERT_EQ(joined, input) << "seed " << seed;
    }
}

} // namespace
