/*
 * Checks how a read-out request turns its exposure time into whole numbers and a wait, and that
 * copies of it stay complete. The conversion is tested on its own with a table, then through the
 * getters of requests made from a float time. The last test carries one request through copy, move
 * and assignment.
 */
#include "camera/control/ReadCCDDetails.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "support/camera/SensorCommandFixture.h"

using VexaCore::ReadCCDDetails;

TEST(ReadCCDDetails, TheTimeTruncatesTowardsZeroSaturatesAndNaNIsZero)
{
    struct Row
    {
        const char* name;
        double value;
        int expected;
    };
    const Row rows[] = {
        {"a fraction goes", 2.9, 2},
        {"below one is zero", 0.5, 0},
        {"negative towards zero", -2.9, -2},
        {"the largest int stays", 2147483647.0, INT_MAX},
        {"above the range saturates", 1e12, INT_MAX},
        {"below the range saturates", -1e12, INT_MIN},
        {"infinity saturates", std::numeric_limits<double>::infinity(), INT_MAX},
        {"minus infinity saturates", -std::numeric_limits<double>::infinity(), INT_MIN},
        {"NaN is zero", std::nan(""), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadCCDDetails::ToInt(row.value), row.expected);
    }
}

TEST(ReadCCDDetails, AMicroExposureWaitsAThousandthOfItsTimeInMilliseconds)
{
    VexaTest::PlainExposure exposure;
    // The truncated time keeps the given 2500, while the wait is a thousandth with the fraction
    // dropped: 2.5 becomes 2. Without the micro flag, 2.9 gives 2 for both.
    const ReadCCDDetails micro(&exposure, 2500.0f, false, true, false, false);
    const ReadCCDDetails timed(&exposure, 2.9f, false, false, false, false);

    EXPECT_EQ(micro.GetTruncatedTime(), 2500);
    EXPECT_EQ(micro.GetDelayMs(), 2);
    EXPECT_EQ(timed.GetTruncatedTime(), 2);
    EXPECT_EQ(timed.GetDelayMs(), 2);
}

TEST(ReadCCDDetails, CopiesAndMovesKeepEveryField)
{
    VexaTest::PlainExposure exposure;
    const ReadCCDDetails original(&exposure, 12.5f, true, false, true, false);
    ReadCCDDetails copy = original;
    ReadCCDDetails moved = std::move(copy);
    // Starts with the opposite of each flag and another pointer and time, so a field that
    // assignment skips would show.
    ReadCCDDetails assigned(nullptr, 0.0f, false, true, false, true);
    assigned = moved;

    for (const ReadCCDDetails* d : {&moved, &assigned}) {
        EXPECT_EQ(d->GetExposureDetails(), &exposure);
        EXPECT_EQ(d->GetExposureTime(), 12.5f);
        EXPECT_TRUE(d->GetIsBiasFrame());
        EXPECT_FALSE(d->GetIsMicroExposure());
        EXPECT_TRUE(d->GetIsOverlapped());
        EXPECT_FALSE(d->GetIsAwaitingTrigger());
    }
}
