// The statement runner over a stream: failing statements reported with their
// line and text and the run going on (or stopping at the first with bail), a
// character the lexer rejects reported once, progress after each statement,
// and the script's own handlers back afterwards.
#include "RecordingScript.h"
#include "TokenRecords.h"

#include "script/ScriptRunner.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace recodex;
using namespace recodex::testing;

namespace {

struct RunCase {
    const char* name;
    QByteArray script;
    bool bail;
    QStringList executed;
    QStringList reported; // "line: message: statement"
    // The number of progress callbacks expected: three without bail when b fails, one with bail,
    // because the run stops before b counts.
    int progressCalls;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ScriptRunnerCases : public ::testing::TestWithParam<RunCase> {};

TEST_P(ScriptRunnerCases, ReportsFailuresAndGoesOnOrStops)
{
    const RunCase& c = GetParam();
    QBuffer buffer;
    buffer.setData(c.script);
    buffer.open(QIODevice::ReadOnly);
    RecordingScript script;
    // Every case makes the statement "b" throw through RecordingScript::ExecuteText.
    script.failOn = QStringLiteral("b");
    bool ownHandlerRan = false;
    // The script's own handler is set so the test can check both that the runner replaced it
    // during the run and that it is back afterwards.
    script.OnError = [&ownHandlerRan](TDataScript&, const Error&, const QString&, TErrorAction&) {
        ownHandlerRan = true;
    };
    QStringList reported;
    int progressCalls = 0;
    const bool ok = runScriptStatements(
        script, buffer, c.bail,
        [&reported](const TStatementFailure& f) {
            // The report reads "line: message: statement"; for a rejected character the statement
            // part is empty.
            reported << QStringLiteral("%1: %2: %3").arg(f.line).arg(f.message, f.statement);
        },
        [&progressCalls](const TDataScript&) { ++progressCalls; });
    EXPECT_EQ(ok, c.reported.isEmpty());
    EXPECT_EQ(script.executed, c.executed);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(progressCalls, c.progressCalls);
    EXPECT_TRUE(script.OnError) << "the script's own handler is back";
    EXPECT_FALSE(ownHandlerRan) << "the runner's handler stood in for it during the run";
    // After the run the script keeps no pointer to the local buffer, which goes out of scope at
    // the end of the test.
    EXPECT_EQ(script.Stream(), nullptr) << "the stream is let go";
}

INSTANTIATE_TEST_SUITE_P(
    ScriptRunner, ScriptRunnerCases,
    ::testing::Values(
        RunCase{"all_succeed", "a;\r\nc;", false, {"a", "c"}, {}, 2},
        RunCase{"failure_reported_and_the_run_goes_on",
                "a;\r\n  b;\r\nc;",
                false,
                {"a", "b", "c"},
                {"2: statement fails: b"},
                3},
        RunCase{"bail_stops_at_the_first_failure", "a;\r\nb;\r\nc;", true, {"a", "b"}, {"2: statement fails: b"}, 1},
        RunCase{"rejected_character_reported_once_and_ends_the_run",
                "a;\r\nx\fy;\r\nc;",
                false,
                {"a"},
                {"2: Parser: The unknown symbol $000C  '\f': "},
                2}),
    CaseName());

} // namespace
