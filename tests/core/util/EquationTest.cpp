/*
 * Pins how Equation rounds doubles to int and unsigned short, compares within a tolerance and
 * picks Min and Max, with the rounding edge cases in a parameterized table.
 */
#include "core/util/Equation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

using VexaCore::Equation;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct RoundCase
{
    double x;
    int closest;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a parameter would be
// shown as raw bytes.
void PrintTo(const RoundCase& c, std::ostream* os)
{
    *os << c.x;
}

class ClosestIntCases : public ::testing::TestWithParam<RoundCase>
{
};

TEST_P(ClosestIntCases, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(Equation::ClosestInt(GetParam().x), GetParam().closest) << GetParam().x;
}

// Results outside int saturate instead of wrapping: 2147483646.6 rounds to exactly INT_MAX, while
// 1e12 and infinity are clamped to it. NaN gives 0.
INSTANTIATE_TEST_SUITE_P(
    Equation, ClosestIntCases,
    ::testing::Values(RoundCase{2.5, 3}, RoundCase{-2.5, -3}, RoundCase{2.49, 2}, RoundCase{-2.49, -2},
                      RoundCase{0.0, 0}, RoundCase{-0.4, 0}, RoundCase{-0.5, -1},
                      // x + 0.5 is exactly 1.0 in doubles here; std::round would give 0.
                      RoundCase{0.49999999999999994, 1},
                      RoundCase{2147483646.6, INT_MAX}, RoundCase{-2147483647.6, INT_MIN},
                      RoundCase{1e12, INT_MAX}, RoundCase{-1e12, INT_MIN}, RoundCase{kInf, INT_MAX},
                      RoundCase{-kInf, INT_MIN}, RoundCase{kNaN, 0}));

TEST(Equation, ClosestUShortIsTheLow16Bits)
{
    EXPECT_EQ(Equation::ClosestUShort(-1.0), 65535);
    // 70000 - 65536 = 4464: the value wraps here, whereas ClosestInt clamps.
    EXPECT_EQ(Equation::ClosestUShort(70000.0), 4464);
    EXPECT_EQ(Equation::ClosestUShort(65536.4), 0);
    EXPECT_EQ(Equation::ClosestUShort(65534.5), 65535);
    EXPECT_EQ(Equation::ClosestUShort(1234.4), 1234);
}

TEST(Equation, AreTheSameWithinTolerance)
{
    EXPECT_TRUE(Equation::AreTheSame(1.0, 1.5, 0.5));
    EXPECT_FALSE(Equation::AreTheSame(1.0, 1.5, 0.25));
    EXPECT_TRUE(Equation::AreTheSame(2.0, 1.5, 0.5));
    EXPECT_FALSE(Equation::AreTheSame(2.01, 1.5, 0.5));
    // Ordered comparisons with NaN are false, so a plain "difference <= tolerance" would answer
    // false here; NaN has to count as the same.
    EXPECT_TRUE(Equation::AreTheSame(kNaN, 1.0, 0.1));
    EXPECT_TRUE(Equation::AreTheSame(1.0, 1.0, kNaN));
}

TEST(Equation, MinMax)
{
    EXPECT_EQ(Equation::Min(-3, 2), -3);
    EXPECT_EQ(Equation::Min(4, 2), 2);
    EXPECT_EQ(Equation::Max(-3, 2), 2);
    EXPECT_EQ(Equation::Max(INT_MIN, INT_MAX), INT_MAX);
}

} // namespace
