// SPDX-License-Identifier: Apache-2.0
// The soft symbols' normalisation and the checks that keep values that are
// not bits or counts away from the kernels.
#include "rds/chain/bit_input.hpp"
#include "rds/chain/soft_quality.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace fmana {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SoftQuality, TwoLevelsBecomePlusMinusOne) {
    std::vector<double> soft = {6.0, -4.0, 6.0, -4.0, 6.0};
    const double figure = rds_normalise_soft(soft);
    for (std::size_t i = 0; i < soft.size(); ++i) {
        EXPECT_DOUBLE_EQ(soft[i], i % 2 == 0 ? 1.0 : -1.0);
    }
    EXPECT_LT(figure, -200.0);  // a perfect two-level signal: no error power left
}

// Two levels ±1 with a spread of ±0.1 around them: the error power is
// 0.01 (each value 0.1 from its level), -20 dB.
TEST(SoftQuality, FigureIsTheSpreadAroundTheLevels) {
    std::vector<double> soft = {1.1, 0.9, -1.1, -0.9, 1.1, 0.9, -1.1, -0.9};
    EXPECT_NEAR(rds_normalise_soft(soft), -20.0, 1e-9);
}

TEST(SoftQuality, OneSidedAndEmptyInputStayFinite) {
    std::vector<double> positive = {2.0, 2.0, 2.0};
    const double figure = rds_normalise_soft(positive);
    EXPECT_DOUBLE_EQ(positive[0], 1.0);
    EXPECT_FALSE(std::isnan(figure));  // no spread: -inf dB, never NaN
    std::vector<double> zeros(5, 0.0);
    EXPECT_EQ(rds_normalise_soft(zeros), 0.0);
    EXPECT_EQ(zeros[0], 0.0);
    std::vector<double> none;
    EXPECT_EQ(rds_normalise_soft(none), 0.0);
}

TEST(BitInput, RoundsToBitsAndRefusesEverythingElse) {
    std::vector<std::uint8_t> bits(4, 9);
    EXPECT_TRUE(rds_bits_from_values(std::vector<double>{0.4, 0.5, 1.0, 0.0}, bits));
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{0, 1, 1, 0}));
    for (const double bad : {-0.5, 1.5, 2.0, kNaN, kInf, -kInf}) {
        std::vector<std::uint8_t> untouched(3, 9);
        EXPECT_FALSE(rds_bits_from_values(std::vector<double>{1.0, bad, 0.0}, untouched)) << bad;
        EXPECT_EQ(untouched, (std::vector<std::uint8_t>(3, 9))) << "nothing written for " << bad;
    }
    std::vector<std::uint8_t> small(1);
    EXPECT_FALSE(rds_bits_from_values(std::vector<double>{1.0, 0.0}, small));
}

TEST(BitInput, CountsAreFiniteWholeAndWithinCapacity) {
    EXPECT_EQ(rds_count(300.0, 2080), 300U);
    EXPECT_EQ(rds_count(300.9, 2080), 300U);
    EXPECT_EQ(rds_count(2080.0, 2080), 2080U);
    EXPECT_EQ(rds_count(0.0, 2080), 0U);
    for (const double bad : {2081.0, -1.0, kNaN, kInf, -kInf, 1e300}) {
        EXPECT_FALSE(rds_count(bad, 2080).has_value()) << bad;
    }
}

}  // namespace
}  // namespace fmana
