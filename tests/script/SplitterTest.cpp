// Statement splitting: delimiters, delimiter changes, the "/" rule, statement
// text and coordinates, runs, breaks, failures and the statement list.
#include "RecordingScript.h"
#include "TokenRecords.h"

#include "common/TextLines.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace recodex;
using namespace recodex::testing;

namespace {

QStringList runAll(RecordingScript& script)
{
    // ExecuteNext returns false at the end of the text and also after a break, so this loop stops
    // on either.
    while (script.ExecuteNext()) {}
    return script.executed;
}

struct SplitCase {
    const char* name;
    QStringList lines;
    QStringList executed;
    // Defaults to empty, so cases without omitted spans leave it out.
    QStringList omitted = {};
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitterCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitterCases, HandsOnTheStatements)
{
    const SplitCase& c = GetParam();
    RecordingScript script(c.lines);
    EXPECT_EQ(runAll(script), c.executed);
    EXPECT_EQ(script.omitted(), c.omitted);
}

// Lines are joined with "\r\n", so statement text spanning lines keeps those breaks. A delimiter
// change is recorded as omitted up to its new delimiter, as in "set term ^ ". A "/" at column 0 of
// a line ends the statement, but an indented "/" is division, and the rule is off while a
// delimiter change is in force.
INSTANTIATE_TEST_SUITE_P(
    Splitter, SplitterCases,
    ::testing::Values(
        SplitCase{"empty_statements_skipped", {"a;;", "", "  ;b;", "", ";"}, {"a", "b"}},
        SplitCase{"comments_only_is_one_omitted_statement", {"/* c */", "-- d"}, {}, {"/* c */\r\n-- d"}},
        // isql too reads comments after the last statement, an unclosed one
        // included, as harmless.
        SplitCase{"comments_after_the_last_statement",
                  {"select 1;", "-- end", "/* unclosed"},
                  {"select 1"},
                  {"-- end\r\n/* unclosed"}},
        SplitCase{"delimiter_in_literal_name_and_comments",
                  {"insert 'a;b' \"x;y\" /* ; */ -- ;", ";"},
                  {"insert 'a;b' \"x;y\" /* ; */ -- ;\r\n"}},
        SplitCase{"set_term_caret_and_back",
                  {"set term ^ ;", "create procedure p as begin x; y; end^", "set term ; ^", "select 1;select 2;"},
                  {"create procedure p as begin x; y; end", "select 1", "select 2"},
                  {"set term ^ ", "set term ; "}},
        SplitCase{"set_term_to_the_same_delimiter", {"set term ;", "select 1;"}, {"select 1"}, {"set term "}},
        SplitCase{"two_carets_delimiter",
                  {"set term ^^ ;", "select 1^^select 2 ^^", "select '^^'^^"},
                  {"select 1", "select 2 ", "select '^^'"},
                  {"set term ^^ "}},
        SplitCase{"two_carets_back_to_semicolon",
                  {"set term ^^ ;", "a^^set term ;^^", "b;"},
                  {"a", "b"},
                  {"set term ^^ ", "set term ;"}},
        SplitCase{"slash_line_ends_statement",
                  {"select 1", "/", "select 2 / 3", "/ 4;"},
                  {"select 1\r\n", "select 2 / 3\r\n/ 4"}},
        SplitCase{"slash_at_the_end", {"select 1", "/"}, {"select 1\r\n"}},
        SplitCase{"slash_alone_after_delimiter_is_empty", {"select 1;", "/", "select 2;"}, {"select 1", "select 2"}},
        SplitCase{"indented_slash_is_division", {"select 1", " /", "x;"}, {"select 1\r\n /\r\nx"}},
        SplitCase{"slash_rule_off_during_change",
                  {"set term ^ ;", "select 1", "/", "select 2^"},
                  {"select 1\r\n/\r\nselect 2"},
                  {"set term ^ "}},
        SplitCase{"trailing_blank_kept", {"select 1 ;"}, {"select 1 "}},
        // A Firebird q-literal is one string: its quotes and semicolons end nothing.
        SplitCase{"q_literal_is_one_string",
                  {"insert into t values (q'{it's; ok}'); select 1;",
                   "insert into t values (q'(;)', q'[;]', q'<;>', Q'!;'!', q' ; ');"},
                  {"insert into t values (q'{it's; ok}')", "select 1",
                   "insert into t values (q'(;)', q'[;]', q'<;>', Q'!;'!', q' ; ')"}},
        SplitCase{"leading_comment_kept", {"/* c */ select 1;"}, {"/* c */ select 1"}},
        SplitCase{"names_keep_their_case", {"SeLeCt \"Mixed\" from t;"}, {"SeLeCt \"Mixed\" from t"}},
        SplitCase{"block_kind_keeps_delimiter",
                  {"execute block as begin x; end;", "/"},
                  {"execute block as begin x; end;\r\n"}},
        // Two two-character delimiters in a row: the empty statement between
        // them leaves nothing behind.
        SplitCase{"double_delimiter_leaves_no_half", {"set term ^^ ;", "a^^^^b^^"}, {"a", "b"}, {"set term ^^ "}},
        SplitCase{
            "double_delimiter_with_blank_leaves_no_half", {"set term ^^ ;", "a^^ ^^b^^"}, {"a", "b"}, {"set term ^^ "}},
        SplitCase{"double_delimiter_then_delimiter_change",
                  {"set term ^^ ;", "a^^^^set term ; ^^", "select 1;"},
                  {"a", "select 1"},
                  {"set term ^^ ", "set term ; "}}),
    CaseName());

// The dialect's per-statement state starts afresh after the empty statement
// made of a two-character delimiter's first half.
// A script that ends inside a statement is refused as isql refuses it: the
// fragment never runs, and the next call does not start the script again.
struct CutShortCase {
    const char* name;
    QStringList lines;
    QStringList executed;
    QString message;
    QString fragment;
    // 0-based, like StartLine: a fragment on the second script line expects 1.
    qint64 startLine;
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }

class CutShortScripts : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CutShortScripts, AreRefusedWithoutRunningTheFragment)
{
    const CutShortCase& c = GetParam();
    RecordingScript script(c.lines);
    try {
        // The fragment is expected to throw EScriptCutShort before anything runs. executed must
        // therefore end with the last properly ended statement.
        while (script.ExecuteNext()) {}
        FAIL() << "the fragment was not refused";
    } catch (const EScriptCutShort& e) {
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.Statement(), c.fragment);
    }
    EXPECT_EQ(script.executed, c.executed);
    EXPECT_EQ(script.StartLine(), c.startLine) << "the fragment's first line";
    // A second call after the refusal must neither throw again nor run the script from its start.
    EXPECT_FALSE(script.ExecuteNext()) << "the reader stays at the end";
    EXPECT_EQ(script.executed, c.executed);
}

const QString kEof = QStringLiteral("Expected end of statement, encountered EOF");

// In the last case "set term ^ ;" changes the delimiter to "^", so the following "select 1;" never
// reaches its delimiter and is cut short.
INSTANTIATE_TEST_SUITE_P(
    Splitter, CutShortScripts,
    ::testing::Values(
        CutShortCase{
            "last_statement_without_delimiter", {"select 1;", "delete from t"}, {"select 1"}, kEof, "delete from t", 1},
        CutShortCase{"comments_before_the_fragment",
                     {"select 1;", "-- note", "delete from t"},
                     {"select 1"},
                     kEof,
                     "-- note\r\ndelete from t",
                     1},
        CutShortCase{"closed_string_without_delimiter", {"select 'a'"}, {}, kEof, "select 'a'", 0},
        // The string runs to the end and swallows the statements after it.
        CutShortCase{"unclosed_string",
                     {"select 1;", "insert into t values ('a", "b);", "select 2;"},
                     {"select 1"},
                     kEof + ": the string that begins at line 2, column 23 is not closed",
                     "insert into t values ('a\r\nb);\r\nselect 2;",
                     1},
        CutShortCase{"unclosed_quoted_name",
                     {"select \"a;"},
                     {},
                     kEof + ": the quoted name that begins at line 1, column 8 is not closed",
                     "select \"a;",
                     0},
        CutShortCase{"unclosed_q_literal",
                     {"select q'{a}';", "  select q'{b';"},
                     {"select q'{a}'"},
                     kEof + ": the string that begins at line 2, column 10 is not closed",
                     "select q'{b';",
                     1},
        CutShortCase{"statement_ended_by_the_old_delimiter", {"set term ^ ;", "select 1;"}, {}, kEof, "select 1;", 1}),
    [](const auto& row) { return std::string(row.param.name); });

// The splitter alone: the spans it yields, read without running anything. The
// omit verdict here is the splitter's own (a delimiter change); the comment
// rule's omission is the executor's.
struct SpanRow {
    QString text;
    int kind;
    bool omit;
    // True only when the span ended at a delimiter; a span running to the end of the text is
    // false.
    bool terminated;
    qint64 startLine, startCol, endLine, endCol;
    bool operator==(const SpanRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SpanRow& r)
{
    return os << "{'" << r.text.toStdString() << "' kind " << r.kind << " omit " << r.omit << " terminated "
              << r.terminated << " " << r.startLine << ":" << r.startCol << ".." << r.endLine << ":" << r.endCol << "}";
}

struct SpanCase {
    const char* name;
    QStringList lines;
    std::vector<SpanRow> spans;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class SplitterSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SplitterSpans, YieldsEachStatementWithItsEnd)
{
    const SpanCase& c = GetParam();
    RecordingScript script(c.lines);
    // Makes sure the processor exists before Processor() is used, since this test bypasses the
    // Execute calls.
    script.CheckProcessor();
    std::vector<SpanRow> spans;
    // NextStatement returns an empty optional once the text is used up, which ends the loop. It
    // only splits, so nothing is executed.
    while (std::optional<TStatementSpan> s = script.Processor()->NextStatement())
        spans.push_back(
            {s->text, s->kind, s->omit, s->terminated, s->startLine, s->startOffset, s->endLine, s->endOffset});
    EXPECT_EQ(spans, c.spans);
    EXPECT_TRUE(script.executed.isEmpty()) << "the splitter runs nothing";
}

// The end column is inclusive and 0-based: "select 1" ends at 7 and "  delete from t" ends at 14.
// A trailing comment span is StmtCommentOnly and unterminated, and an unclosed string swallows the
// rest of the text.
INSTANTIATE_TEST_SUITE_P(
    Splitter, SplitterSpans,
    ::testing::Values(SpanCase{.name = "terminated_then_cut_short",
                               .lines = {"select 1;", "  delete from t"},
                               .spans = {{"select 1", kStmtOther, false, true, 0, 0, 0, 7},
                                         {"delete from t", kStmtOther, false, false, 1, 2, 1, 14}}},
                      SpanCase{.name = "comment_tail_is_not_terminated",
                               .lines = {"a;", "-- end"},
                               .spans = {{"a", kStmtOther, false, true, 0, 0, 0, 0},
                                         {"-- end", StmtCommentOnly, false, false, 1, 0, 1, 5}}},
                      SpanCase{.name = "unclosed_string_runs_to_the_end",
                               .lines = {"select 'a;", "b;"},
                               .spans = {{"select 'a;\r\nb;", kStmtOther, false, false, 0, 0, 1, 1}}},
                      SpanCase{.name = "delimiter_change_is_an_omitted_span",
                               .lines = {"set term ^ ;", "x; y^"},
                               .spans = {{"set term ^ ", StmtSetTerminator, true, true, 0, 0, 0, 10},
                                         {"x; y", kStmtOther, false, true, 1, 0, 1, 3}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SplitterRegression, EmptyHalfDelimiterStatementResetsDialectState)
{
    // The text is "set term ^^ ;\r\na^^^^b^^": a is at 15, the two delimiters take 16..19, and b
    // is at 20. The empty statement between the delimiters is never dispatched, so only three
    // records appear.
    RecordingScript script({"set term ^^ ;", "a^^^^b^^"});
    runAll(script);
    ASSERT_EQ(script.dispatched.size(), 3u);
    EXPECT_EQ(script.dispatched[2].sql, "b");
    // If the per-statement state were not reset after the empty statement, the first token
    // recorded for b would not be "b".
    EXPECT_EQ(script.dispatched[2].firstToken, "b");
    EXPECT_EQ(script.dispatched[2].startPos, 20) << "the statement starts at b";
    EXPECT_EQ(script.dispatched[2].stmtOffset, 20);
}

TEST(SplitterCoordinates, StatementsCarryTheirPositions)
{
    RecordingScript script({"  select 1;", "", "  /* c */ insert", "  x ;select 2;"});
    runAll(script);
    const std::vector<Dispatched> expected{
        {"select 1", kStmtOther, false, 2, 9, 0, 0, 2, 9, 2, "select"},
        {"/* c */ insert\r\n  x ", kStmtOther, false, 17, 36, 2, 3, 2, 3, 17, "insert"},
        {"select 2", kStmtOther, false, 38, 45, 3, 3, 5, 12, 38, "select"},
    };
    EXPECT_EQ(script.dispatched, expected);
    // 47 is one past the ";" at 46 that ends "select 2".
    EXPECT_EQ(script.StartPos(), 47) << "after the last statement";
}

TEST(SplitterCoordinates, KindsFromTheDialectAndTheCommentRule)
{
    // "-- only" runs on to the ";" opening the second line, so the first statement is comments
    // only and is omitted. The statement after it starts with a comment but contains x.
    RecordingScript script({"-- only", ";/* c */ x;", "set term ! ;"});
    runAll(script);
    ASSERT_EQ(script.dispatched.size(), 3u);
    EXPECT_EQ(script.dispatched[0].kind, StmtCommentOnly);
    EXPECT_TRUE(script.dispatched[0].omit);
    EXPECT_EQ(script.dispatched[1].kind, kStmtOther) << "a significant token ends the comment-only kind";
    EXPECT_EQ(script.dispatched[2].kind, StmtSetTerminator);
    // After the run the delimiter set by the last statement, "!", is still in force.
    EXPECT_EQ(script.Processor()->CurrentDelimiter(), "!");
}

TEST(SplitterCoordinates, TwoCharacterDelimiterEndIsMovedBack)
{
    // "ab" starts at 15 after "set term ^^ ;\r\n". The end is reported at b (16, column 1), not at
    // the delimiter's last character.
    RecordingScript script({"set term ^^ ;", "ab^^"});
    runAll(script);
    ASSERT_EQ(script.dispatched.size(), 2u);
    EXPECT_EQ(script.dispatched[1].endPos, 16) << "the last character of ab";
    EXPECT_EQ(script.dispatched[1].endOffset, 1);
}

TEST(SplitterRuns, FailedStatementDoesNotStopTheNextCall)
{
    RecordingScript script({"a;b;c;"});
    script.failOn = "b";
    EXPECT_TRUE(script.ExecuteNext());
    // The thrown Error leaves the reader after b, so the third call runs c and the fourth reports
    // the end.
    EXPECT_THROW(script.ExecuteNext(), Error);
    EXPECT_TRUE(script.ExecuteNext());
    EXPECT_FALSE(script.ExecuteNext());
    EXPECT_EQ(script.executed, (QStringList{"a", "b", "c"}));
}

TEST(SplitterRuns, BreakEndsTheRunAndTheNextStartsOver)
{
    RecordingScript script({"a;b;c;"});
    script.breakOn = "b";
    EXPECT_TRUE(script.ExecuteNext());
    // A break makes the call return false and drops the reader, as the null Reader shows. The next
    // call therefore starts from the top and runs "a" again.
    EXPECT_FALSE(script.ExecuteNext());
    EXPECT_EQ(script.Processor()->Reader(), nullptr);
    script.breakOn.clear();
    EXPECT_TRUE(script.ExecuteNext());
    EXPECT_EQ(script.executed, (QStringList{"a", "b", "a"}));
}

TEST(SplitterRuns, DelimiterChangeCarriesOverCallsAndExecuteResetsIt)
{
    RecordingScript script({"set term ^ ;", "a;b^"});
    script.Execute();
    // Within the run, the "^" from the first statement keeps "a;b" together. The second Execute
    // starts again with ";" and the same text splits the same way.
    EXPECT_EQ(script.executed, (QStringList{"a;b"}));
    script.executed.clear();
    script.Execute();
    EXPECT_EQ(script.executed, (QStringList{"a;b"})) << "each run starts with the script's delimiter";
}

// A second run used to start with the statement offset the first run left at
// the end of the text, so the first statement's error offset was wrong.
TEST(SplitterRegression, SecondRunStartsWithFreshStatementOffset)
{
    // Each run dispatches two statements, so records 0 and 2 are the first statement of the first
    // and second runs; "a" sits at offset 2 after two blanks.
    RecordingScript script({"  a;", "b;"});
    script.Execute();
    script.Execute();
    ASSERT_EQ(script.dispatched.size(), 4u);
    EXPECT_EQ(script.dispatched[0].stmtOffset, 2);
    EXPECT_EQ(script.dispatched[2].stmtOffset, 2);
}

TEST(SplitterStatementList, RecordsAndRunsTheStatements)
{
    RecordingScript script({"set term ^ ;", "create procedure p as begin", "  x;", "end^", "select 1^"});
    // Statements() splits the whole text into records without executing; the omitted "set term ^ "
    // is kept as record 0.
    TDataStatements& list = script.Statements();
    EXPECT_TRUE(script.executed.isEmpty()) << "building the list executes nothing";
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(list[0].Omit());
    EXPECT_EQ(list[0].StatementType(), StmtSetTerminator);
    EXPECT_EQ(list[1].SQL(), "create procedure p as begin\r\n  x;\r\nend");
    EXPECT_EQ(list[1].StartLine(), 1);
    EXPECT_EQ(list[1].EndLine(), 3);
    // The record's last line is "end^", so its end column is 2, at the d, and not the delimiter.
    EXPECT_EQ(list[1].EndOffset(), 2);
    EXPECT_EQ(list[2].SQL(), "select 1");

    // ExecuteNext walks the list one record per call, the omitted record included: three true
    // results but only two executed texts.
    EXPECT_TRUE(script.ExecuteNext());
    EXPECT_TRUE(script.ExecuteNext());
    EXPECT_TRUE(script.ExecuteNext());
    EXPECT_FALSE(script.ExecuteNext());
    EXPECT_EQ(script.executed, (QStringList{"create procedure p as begin\r\n  x;\r\nend", "select 1"}));
    EXPECT_TRUE(script.ExecuteNext()) << "after the end the list runs again from its first record";

    // Replacing the text drops the built list, so the next run splits the new text afresh.
    script.SetSQL({"other;"});
    EXPECT_FALSE(script.HasStatements()) << "a new text discards the list";
}

TEST(SplitterStatementList, RecordTextFromLinesHoldingLineBreaks)
{
    // A dump's INSERT with a multi-line literal is one list entry.
    RecordingScript script({"insert 'a\nb';", "select 2;"});
    // A "\n" inside a single line is kept as it is, not turned into "\r\n", and does not split the
    // record.
    TDataStatements& list = script.Statements();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].SQL(), "insert 'a\nb'");
    EXPECT_EQ(list[1].SQL(), "select 2");
}

TEST(SplitterErrors, LexerErrorPropagatesAndRepeats)
{
    // The form feed before c is a character the lexer rejects; "a" is read and run before it is
    // reached.
    RecordingScript script({QStringLiteral("a;b\fc;")});
    EXPECT_TRUE(script.ExecuteNext());
    // Both calls throw the same message, because the reader does not move past the rejected
    // character.
    for (int i = 0; i < 2; ++i) {
        try {
            script.ExecuteNext();
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Parser: The unknown symbol $000C  '\f'"));
        }
    }
}

TEST(SplitterErrors, BaseProcessorAndScriptNeedADialect)
{
    // A plain TDataScript has no dialect processor, so the check throws.
    TDataScript script;
    EXPECT_THROW(script.CheckProcessor(), Error);
    RecordingScript recording;
    TDataScriptProcessor base(recording);
    try {
        base.LexerClass();
        FAIL();
    } catch (const Error& e) {
        // The base processor's LexerClass throws this exact text, so a dialect must override it.
        EXPECT_EQ(e.message(), "Should be overriden");
    }
    try {
        // A property number the base processor does not handle throws with the number as its
        // message.
        base.SetProp(101, true);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "101");
    }
}

} // namespace
