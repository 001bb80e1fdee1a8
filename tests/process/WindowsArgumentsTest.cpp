// Parameter texts split into arguments as a Windows program would see them.
#include "process/WindowsArguments.h"

#include <gtest/gtest.h>

using namespace recodex;

namespace {

// One table row: name becomes the test's name and its printed label, text is the command line
// handed to splitWindowsCommandLine, and arguments is the exact list it must return, empty for no
// arguments.
struct Row {
    const char* name;
    QString text;
    QStringList arguments;
};

// Gives gtest the row's name to print for a failing parameter, so a failure names its case.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SplitWindowsCommandLine : public testing::TestWithParam<Row> {};

TEST_P(SplitWindowsCommandLine, Arguments)
{
    EXPECT_EQ(splitWindowsCommandLine(GetParam().text), GetParam().arguments);
}

// The last lambda names each test after its row, so names must stay unique and valid test names.
// Worked example for even_backslashes_then_a_quote_toggles: in a\\"b c" the two backslashes before
// the quote give one backslash and the quote opens quoting, so the blank stays inside and the
// result is the single argument a\b c.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitWindowsCommandLine,
    testing::Values(
        Row{"empty", "", {}}, Row{"blanks_only", " \t  ", {}},
        Row{"blanks_and_tabs_separate", "  a b\t\tc  ", {"a", "b", "c"}},
        Row{"quoted_path_with_blanks",
            R"(-v "C:\Program Files\db one.fdb" -user SYSDBA)",
            {"-v", R"(C:\Program Files\db one.fdb)", "-user", "SYSDBA"}},
        Row{"quotes_inside_an_argument_join_parts", R"(a"b c"d)", {"ab cd"}},
        Row{"empty_quotes_are_an_empty_argument", R"(a "" b)", {"a", "", "b"}},
        Row{"unterminated_quote_runs_to_the_end", R"("a b)", {"a b"}},
        Row{"backslashes_before_other_characters_are_literal", R"(C:\dir\\sub\ x)", {R"(C:\dir\\sub\)", "x"}},
        Row{"odd_backslashes_escape_a_quote", R"(a\"b \\\"c)", {R"(a"b)", R"(\"c)"}},
        Row{"even_backslashes_then_a_quote_toggles", R"(a\\"b c")", {R"(a\b c)"}},
        Row{"quoted_directory_ending_in_escaped_backslash", R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
        Row{"doubled_quote_inside_quotes_is_literal_and_closes", R"("a""b c")", {R"(a"b)", "c"}},
        Row{"tripled_quote_outside_quotes_is_literal", R"(""")", {R"(")"}},
        Row{"shell_characters_are_plain_text",
            R"(; $HOME | `id` > x & 'q' *)",
            {";", "$HOME", "|", "`id`", ">", "x", "&", "'q'", "*"}}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// Quoting is the inverse of splitting: every argument, however awkward,
// comes back whole and alone, also between others.
TEST(QuoteWindowsArgument, SplitGivesEachArgumentBackUnchanged)
{
    // Empty text and a lone blank produce no argument when left bare. Trailing backslashes sit
    // right before a closing quote. Both are listed for these reasons.
    const QStringList awkward = {
        "plain",
        "",
        "two words",
        "tab\there",
        "line\nbreak",
        R"(C:\Program Files\Firebird\)",
        R"(ends in one backslash\)",
        R"(ends in two\\)",
        R"(say "hi")",
        R"(\"already escaped\")",
        R"(\\"")",
        R"(""")",
        R"(O'Brien "the" DBA)",
        "/srv/db/Bäckerei – Ω.fdb",
        R"(\)",
        " ",
    };
    for (const QString& argument : awkward) {
        const QString quoted = quoteWindowsArgument(argument);
        EXPECT_EQ(splitWindowsCommandLine(quoted), QStringList{argument}) << quoted.toStdString();
        // Places the quoted text twice between other arguments. A quote left open, or a trailing
        // backslash that escapes the closing quote, would merge neighbours here even where the
        // lone check passes.
        EXPECT_EQ(splitWindowsCommandLine("-x " + quoted + " " + quoted + " -y"),
                  (QStringList{"-x", argument, argument, "-y"}))
            << quoted.toStdString();
    }
    // Pins the form as well as the round trip: text without blanks stays bare, and text with a
    // blank is only wrapped in quotes.
    EXPECT_EQ(quoteWindowsArgument(u"plain"), "plain");
    EXPECT_EQ(quoteWindowsArgument(u"/srv/a b.fdb"), "\"/srv/a b.fdb\"");
}

} // namespace
