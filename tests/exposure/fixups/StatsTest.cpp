/*
 * Checks the summary that Set makes of the half-open index range [start, end), from unsigned short
 * and from double input alike. Variance is the sample form, and each Set replaces what the object
 * held before, so one object can serve several ranges in turn.
 */
#include "exposure/fixups/Stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VexaCore;

TEST(Stats, OneTwoThreeInBothForms)
{
    // The 9s sit just outside indices 1 to 3, so a range one step too long at either end would
    // show in the count and the maximum.
    const unsigned short shorts[] = {9, 1, 2, 3, 9};
    const double doubles[] = {9.0, 1.0, 2.0, 3.0, 9.0};
    Stats fromShorts;
    fromShorts.Set(shorts, 1, 4);
    Stats fromDoubles;
    fromDoubles.Set(doubles, 1, 4);
    for (const Stats* stats : {&fromShorts, &fromDoubles}) {
        EXPECT_EQ(stats->Count(), 3);
        EXPECT_EQ(stats->Mean(), 2.0);
        EXPECT_EQ(stats->Variance(), 1.0);
        EXPECT_EQ(stats->SD(), 1.0);
        EXPECT_EQ(stats->Min(), 1.0);
        EXPECT_EQ(stats->Max(), 3.0);
        EXPECT_EQ(stats->Range(), 2.0);
    }
}

TEST(Stats, TheRunningUpdateKeepsItsPrecisionFarFromZero)
{
    // A large offset ruins the naive sum of squares, not the running update.
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(1e9 + (i % 2 == 0 ? 1.0 : -1.0));
    Stats stats;
    stats.Set(values.data(), 0, static_cast<int>(values.size()));
    EXPECT_NEAR(stats.Mean(), 1e9, 1e-6);
    // Every value lies 1 from the mean, so the squares add up to 1000, divided by n - 1 = 999.
    EXPECT_NEAR(stats.Variance(), 1000.0 / 999.0, 1e-6);
}

TEST(Stats, NoValuesLeaveEverythingZeroAndOneValueHasNoVariance)
{
    const unsigned short values[] = {4, 5};
    Stats stats;
    stats.Set(values, 0, 2);
    // An empty and a reversed range both mean no values. The two-value Set before each shows that
    // the zeros replace real results.
    for (const auto& [start, end] : {std::pair{1, 1}, std::pair{2, 0}}) {
        stats.Set(values, start, end);
        EXPECT_EQ(stats.Count(), 0);
        EXPECT_EQ(stats.Mean(), 0.0);
        EXPECT_EQ(stats.Variance(), 0.0);
        EXPECT_EQ(stats.Range(), 0.0);
        stats.Set(values, 0, 2);
    }
    stats.Set(static_cast<const unsigned short*>(nullptr), 0, 2);
    EXPECT_EQ(stats.Count(), 0);

    stats.Set(values, 1, 2);
    EXPECT_EQ(stats.Count(), 1);
    EXPECT_EQ(stats.Mean(), 5.0);
    // With one value the divisor n - 1 is 0, hence NaN and not the 0 of an empty range.
    EXPECT_TRUE(std::isnan(stats.Variance()));
    EXPECT_TRUE(std::isnan(stats.SD()));
    stats.Reset();
    EXPECT_EQ(stats.Max(), 0.0);
}
