// The data script's end marker as text: the lines the dump writes read back
// as the same counts, whatever the table names hold, and a marker that is
// not whole reads as none.
#include "dump/DumpEndMarker.h"

#include "common/TextLines.h"

#include <gtest/gtest.h>

using namespace recodex;

namespace {

const TDumpEndMarker kMarker{{{QStringLiteral("\"COLORS\""), 2},
                              {QStringLiteral("\"with \"\"quotes\"\" and 7 blanks\""), 0},
                              {QStringLiteral("\"line\r\nbreak \\ back\""), 12345678901},
                              {QStringLiteral("PLAIN"), 1}},
                             12345678905};

TEST(DumpEndMarker, ReadsBackWhatItWrites)
{
    const QStringList lines = EndMarkerLines(kMarker);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.front(), "-- Recodex data end: row counts of 4 tables");
    EXPECT_EQ(lines.back(), "-- Recodex data end: 4 tables, 12345678905 statements");
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << "a line break would end the comment";
    EXPECT_EQ(ParseEndMarker(joinLines(lines)), kMarker);
    // Comments before it (the header of a script without tables) and a
    // blank line after it do not matter.
    EXPECT_EQ(ParseEndMarker("-- Database: x\r\n\r\n" + joinLines(lines) + "\r\n"), kMarker);
    const TDumpEndMarker empty{{}, 0};
    EXPECT_EQ(ParseEndMarker(joinLines(EndMarkerLines(empty))), empty);
}

TEST(DumpEndMarker, MarkerThatIsNotWholeIsNone)
{
    const QStringList lines = EndMarkerLines(kMarker);
    const std::pair<const char*, QStringList> damaged[] = {
        {"last line missing", lines.first(5)},
        {"a table line missing", QStringList(lines.first(2)) + lines.mid(3)},
        {"first line missing", lines.mid(1)},
        {"a count that is no number", QStringList(lines.first(1)) << "-- \"COLORS\" two" << lines.mid(2)},
        {"nothing", {}},
    };
    for (const auto& [what, text] : damaged)
        EXPECT_FALSE(ParseEndMarker(joinLines(text))) << what;
}

} // namespace
