// SPDX-License-Identifier: Apache-2.0
#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fmana {
namespace {

// Runs the scalar helpers on inputs at the edges of their rules: halves, both signs, powers of
// two, extreme magnitudes, infinities and NaN. Each test stands alone and shares only the two
// constants here. NaN results go through std::isnan, because NaN compares unequal even to itself.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    struct Case {
        double x, expected;
    };
    // 2.5 and -2.5 tell this rule from its neighbours: rounding half to even gives 2 and -2, and
    // floor(x + 0.5) turns -2.5 into -2.
    for (const Case c : {Case{0.5, 1.0}, Case{-0.5, -1.0}, Case{2.5, 3.0}, Case{-2.5, -3.0}, Case{2.49, 2.0},
                         Case{-2.49, -2.0}, Case{0.0, 0.0}, Case{1278.75, 1279.0}, Case{2435.616, 2436.0}}) {
        EXPECT_EQ(round_half_away(c.x), c.expected) << c.x;
    }
    EXPECT_TRUE(std::isnan(round_half_away(kNan)));
    EXPECT_EQ(round_half_away(kInf), kInf);
}

TEST(Fix, TruncatesTowardZero) {
    EXPECT_EQ(fix(2.9), 2.0);
    EXPECT_EQ(fix(-2.9), -2.0);
    EXPECT_EQ(fix(25.9), 25.0);
}

TEST(Log2Exact, PowersOfTwoAreExactIntegers) {
    for (int e = -30; e <= 30; ++e) {
        EXPECT_EQ(log2_exact(std::ldexp(1.0, e)), static_cast<double>(e)) << e;
    }
    // 2558 lies between 2^11 and 2^12; the fractional part matches log2.
    EXPECT_NEAR(log2_exact(2558.0), std::log2(2558.0), 1e-12);
    // A tolerance of 0 demands the exact value 3, from 8 = 2^3.
    EXPECT_NEAR(log2_exact(-8.0), 3.0, 0.0);  // the magnitude is used
    EXPECT_EQ(log2_exact(0.0), -kInf);
    EXPECT_TRUE(std::isnan(log2_exact(kNan)));
    EXPECT_EQ(log2_exact(kInf), kInf);
}

TEST(Hypot, NoOverflowAndEdgeValues) {
    EXPECT_DOUBLE_EQ(hypot(3.0, 4.0), 5.0);
    EXPECT_DOUBLE_EQ(hypot(-3.0, 4.0), 5.0);
    // Squaring 1e200 would overflow; the scaled form does not.
    EXPECT_DOUBLE_EQ(hypot(3e200, 4e200), 5e200);
    // The squares, near 1e-399, would underflow to 0, and an unscaled root would return 0.
    EXPECT_DOUBLE_EQ(hypot(3e-200, 4e-200), 5e-200);
    EXPECT_EQ(hypot(0.0, 0.0), 0.0);
    EXPECT_EQ(hypot(0.0, -7.0), 7.0);
    EXPECT_EQ(hypot(kInf, 1.0), kInf);
    EXPECT_TRUE(std::isnan(hypot(kNan, 1.0)));
    // NaN wins over infinity here, whereas std::hypot returns infinity for this pair, so the two
    // are not interchangeable.
    EXPECT_TRUE(std::isnan(hypot(kInf, kNan)));
}

// NaN is tried in both places for the maximum, since a plain a > b ? a : b returns b whenever
// either is NaN.
TEST(NanIgnoringMinMax, NanCountsAsAbsent) {
    EXPECT_EQ(max_ignoring_nan(100.0, kNan), 100.0);
    EXPECT_EQ(max_ignoring_nan(kNan, 300.0), 300.0);
    EXPECT_EQ(max_ignoring_nan(100.0, 300.0), 300.0);
    EXPECT_EQ(min_ignoring_nan(kNan, 1000.0), 1000.0);
    EXPECT_EQ(min_ignoring_nan(25.0, 1000.0), 25.0);
}

}  // namespace
}  // namespace fmana
