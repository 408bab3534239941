// The duration editor's arithmetic: splitting, joining and the result text.

#include "shell/MSecEdit.h"

#include <gtest/gtest.h>

using namespace zemlar;

namespace {

TEST(MSecEdit, SplitsAndJoinsInBothModes)
{
    struct TCase {
        qint64 Value;
        bool MSec;
        TMSecEditParts Parts; // days, hours, minutes, seconds, ms
    };
    const TCase cases[] = {
        {600, false, {0, 0, 10, 0, 0}},
        {90061, false, {1, 1, 1, 1, 0}},
        {3 * 86400 + 23 * 3600 + 59 * 60 + 59, false, {3, 23, 59, 59, 0}},
        {90061001, true, {1, 1, 1, 1, 1}},
        {999, true, {0, 0, 0, 0, 999}},
        {0, true, {0, 0, 0, 0, 0}},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(SplitDuration(c.Value, c.MSec), c.Parts) << c.Value;
        EXPECT_EQ(JoinDuration(c.Parts, c.MSec), c.Value) << c.Value;
    }
    // Fields beyond their natural range still add up; seconds mode ignores
    // the milliseconds; negative fields count as 0.
    EXPECT_EQ(JoinDuration({0, 30, 0, 0, 0}, false), 108000);
    EXPECT_EQ(JoinDuration({0, 0, 0, 5, 700}, false), 5);
    EXPECT_EQ(JoinDuration({0, 0, -2, 5, -1}, true), 5000);
    EXPECT_EQ(SplitDuration(-5, false), (TMSecEditParts{0, 0, 0, 0, 0}));
}

TEST(MSecEdit, ResultTextGroupsDigitsInThrees)
{
    EXPECT_EQ(DurationResultText(0, false), QStringLiteral("0 с"));
    EXPECT_EQ(DurationResultText(600, false), QStringLiteral("600 с"));
    EXPECT_EQ(DurationResultText(86400, false), QStringLiteral("86 400 с"));
    EXPECT_EQ(DurationResultText(123456789, true), QStringLiteral("123 456 789 мс"));
    EXPECT_EQ(DurationResultText(1000000, true), QStringLiteral("1 000 000 мс"));
}

} // namespace
