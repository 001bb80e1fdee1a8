#include "common/CodePage.h"
#include "common/Error.h"

#include <gtest/gtest.h>

using namespace recodex;

TEST(CodePage, Smoke)
{
    EXPECT_EQ(AnsiCodec::forCodePage(1252).decode("caf\xE9"), QStringLiteral("café"));
}
