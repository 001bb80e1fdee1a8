// RunFirebirdTool on this platform, with the process tests' stand-in program
// in place of gbak (no engine needed): the tool's lines reach the step as they
// come, whatever line ends the tool writes (a Windows program writes CR LF),
// the last ones are kept for the error text, and the credentials travel in
// the tool's environment, never on its command line.
#include "pipeline/FirebirdTool.h"
#include "support/ProcessProbe.h"

#include <gtest/gtest.h>

namespace recodex {
namespace {

TEST(ToolRun, LinesArriveWithoutLineEndsAndCredentialsStayOffTheCommandLine)
{
    testing::ensureApplication();
    const QString password = QStringLiteral("se cret \"pw\" %PATH%");
    ToolCall call{testing::standInProgram(),
                  {"line:gbak:readied database D:\\data\\shop.fdb for backup", "err:gbak: ERROR:a warning",
                   "env:ISC_USER", "env:ISC_PASSWORD", "out:", "line:last line", "cmdline", "exit:1"},
                  QStringLiteral("SYSDBA"),
                  password};
    QStringList seen;
    const ToolResult result = RunFirebirdTool(call, [&seen](const QString& line) { seen << line; });

    EXPECT_TRUE(result.started) << result.startError.toStdString();
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.endText(), "it ended with exit code 1");
    EXPECT_EQ(result.tail, seen);

    ASSERT_EQ(seen.size(), 5) << seen.join('|').toStdString();
    EXPECT_TRUE(seen.contains("gbak: ERROR:a warning"));
    seen.removeAll("gbak: ERROR:a warning");
    EXPECT_EQ(seen[0], "gbak:readied database D:\\data\\shop.fdb for backup");
    EXPECT_EQ(seen[1], "[SYSDBA][" + password + "]");
    EXPECT_EQ(seen[2], "last line");
    EXPECT_FALSE(seen[3].contains("se cret")) << "the password is on the command line: " << seen[3].toStdString();
    EXPECT_TRUE(seen[3].contains("line:last line")) << seen[3].toStdString();
}

} // namespace
} // namespace recodex
