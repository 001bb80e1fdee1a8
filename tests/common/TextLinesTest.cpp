#include "common/TextLines.h"

#include <gtest/gtest.h>

using namespace recodex;

TEST(TextLines, Smoke)
{
    EXPECT_EQ(splitLines(u"a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
}
