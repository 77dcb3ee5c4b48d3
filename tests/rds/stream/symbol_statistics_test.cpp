// SPDX-License-Identifier: Apache-2.0
// The symbol statistics against hand computation and against the noise put
// in: symbols ±c have moments c² and c⁴ however they are averaged, so the
// amplitude is c and the noise is held at the floor; ±a plus Gaussian noise
// of variance σ² must read σ²/a²; spikes on silence are no signal.
#include "rds/stream/symbol_statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>

namespace fmana {
namespace {

using Stats = RdsSymbolStatistics;

// Alternating ±c: |v| constant, so M2 = c², M4 = c⁴ exactly; a⁴ = c⁴, σ² =
// M2 - a² = 0 held at kMinNoiseShare·a², LLR per unit = kLlrScale·2c/σ².
struct ConstantCase {
    double value;    // as sent
    double clipped;  // as the moments take it
};

class ConstantMagnitude : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantMagnitude, ReadsTheAmplitudeWithTheNoiseAtItsFloor) {
    const double c = GetParam().clipped;
    Stats stats;
    for (std::size_t k = 0; k < Stats::kMomentWarmUp + 100; ++k) {
        stats.add(k % 2 == 0 ? GetParam().value : -GetParam().value);
    }
    ASSERT_TRUE(stats.measured());
    ASSERT_TRUE(stats.finds_signal());
    EXPECT_NEAR(stats.noise_share(), Stats::kMinNoiseShare, 1e-12);
    const double expected = Stats::kLlrScale * 2.0 * c / (Stats::kMinNoiseShare * c * c);
    EXPECT_NEAR(stats.llr_per_unit(), expected, 1e-9 * expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantMagnitude,
                         ::testing::Values(ConstantCase{1.0, 1.0}, ConstantCase{0.25, 0.25}, ConstantCase{3.0, 3.0},
                                           // beyond kMomentClip (4) amplitudes: taken as 4
                                           ConstantCase{10.0, 4.0}));

TEST(SymbolStatistics, HoldsTheCautiousValuesUntilWarmedUp) {
    // ±0.5: once measured, LLR per unit 1.5·2·0.5/(0.1·0.25) = 60, twice the cautious 30.
    Stats stats;
    EXPECT_FALSE(stats.measured());
    for (std::size_t k = 0; k + 1 < Stats::kMomentWarmUp; ++k) {
        stats.add(k % 2 == 0 ? 0.5 : -0.5);
        ASSERT_FALSE(stats.measured()) << k;
        ASSERT_EQ(stats.noise_share(), 0.0) << k;
        ASSERT_EQ(stats.llr_per_unit(), Stats::kCautiousLlr) << k;
    }
    stats.add(0.5);
    EXPECT_TRUE(stats.measured());
    EXPECT_NEAR(stats.noise_share(), Stats::kMinNoiseShare, 1e-12);
    EXPECT_NEAR(stats.llr_per_unit(), 60.0, 1e-9);
}

TEST(SymbolStatistics, SpikesOnSilenceAreNoSignal) {
    // One value of 2 in eight, the rest 0: M2 = 1/2, M4 = 2, so
    // 3M2² - M4 = -1.25 < 0: no amplitude explains them.
    Stats stats;
    for (std::size_t k = 0; k < 4 * Stats::kMomentWarmUp; ++k) {
        stats.add(k % 8 == 0 ? 2.0 : 0.0);
    }
    ASSERT_TRUE(stats.measured());
    EXPECT_FALSE(stats.finds_signal());
    EXPECT_EQ(stats.noise_share(), 1.0);
    EXPECT_EQ(stats.llr_per_unit(), Stats::kCautiousLlr);
}

struct NoiseCase {
    double amplitude;
    double sigma;
};

class GaussianNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(GaussianNoise, ReadsTheNoisePutIn) {
    const double a = GetParam().amplitude;
    const double sigma = GetParam().sigma;
    std::mt19937 random(20261215);
    std::bernoulli_distribution sign(0.5);
    std::normal_distribution<double> noise(0.0, sigma);
    Stats stats;
    // The readings over 5000 symbols after 1000, averaged: each rests on
    // about 512 symbols, and their mean scatters by a few per cent from seed
    // to seed (a model of the same estimator over seeds 0..19: 3 % at
    // σ²/a² = 0.25, 4.5 % at 0.49). 15 % leaves three of those and still
    // catches a wrong moment formula (a⁴ or σ² off by a factor).
    double share_sum = 0.0;
    double llr_sum = 0.0;
    std::size_t readings = 0;
    for (std::size_t k = 0; k < 6000; ++k) {
        stats.add((sign(random) ? a : -a) + noise(random));
        if (k >= 1000) {
            share_sum += stats.noise_share();
            llr_sum += stats.llr_per_unit();
            ++readings;
        }
    }
    const double share = sigma * sigma / (a * a);
    const double llr = Stats::kLlrScale * 2.0 * a / (sigma * sigma);  // 2a/σ², taken kLlrScale surer
    EXPECT_NEAR(share_sum / static_cast<double>(readings), share, 0.15 * share);
    EXPECT_NEAR(llr_sum / static_cast<double>(readings), llr, 0.15 * llr);
}

// σ²/a² of 0.25, 0.49, 0.16 (6, 3.1 and 8 dB symbol SNR), all above the floor.
INSTANTIATE_TEST_SUITE_P(Cases, GaussianNoise,
                         ::testing::Values(NoiseCase{1.0, 0.5}, NoiseCase{1.0, 0.7}, NoiseCase{2.0, 0.8}));

}  // namespace
}  // namespace fmana
