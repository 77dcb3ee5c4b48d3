// SPDX-License-Identifier: Apache-2.0
// The spectrum's vector kernels give, on every instruction set, exactly the
// values of the baseline build; the paired real transform gives the
// periodograms of its two segments.
#include "dsp/cpu_targets.hpp"
#include "dsp/fft.hpp"
#include "spectrum/periodogram.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace fmana {
namespace {

using testing::first_bit_difference;

std::vector<std::complex<double>> random_signal(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> value(0.0, 1.0);
    std::vector<std::complex<double>> x(n);
    for (auto& v : x) {
        v = {value(random), value(random)};
    }
    return x;
}

std::span<const double> as_doubles(std::span<const std::complex<double>> x) {
    return {reinterpret_cast<const double*>(x.data()), 2 * x.size()};
}

class SpectrumKernelTarget : public ::testing::TestWithParam<CpuTarget> {};

TEST_P(SpectrumKernelTarget, TransformMatchesTheBaselineBitForBit) {
    FMANA_SKIP_UNLESS_SUPPORTED(GetParam());
    auto plan = std::make_unique<FftPlan>();
    // Every table length, odd and even numbers of stages.
    for (std::size_t n = 2; n <= kFftTableSize; n *= 2) {
        const std::vector<std::complex<double>> input = random_signal(n, n);
        std::vector<std::complex<double>> expected = input;
        std::vector<std::complex<double>> actual = input;
        plan->transform(expected, CpuTarget::baseline);
        plan->transform(actual, GetParam());
        EXPECT_EQ(first_bit_difference(as_doubles(expected), as_doubles(actual)), 2 * n) << n << " points";
    }
}

TEST_P(SpectrumKernelTarget, BinPowersMatchTheBaselineBitForBit) {
    FMANA_SKIP_UNLESS_SUPPORTED(GetParam());
    std::vector<std::complex<double>> z = random_signal(4096, 11);
    z[5] = {0.0, -0.0};
    z[6] = {1e-310, 1e300};  // subnormal and huge parts
    std::vector<double> expected(z.size());
    std::vector<double> actual(z.size());
    power_of_bins(CpuTarget::baseline, z, 3.5, expected);
    power_of_bins(GetParam(), z, 3.5, actual);
    EXPECT_EQ(first_bit_difference(expected, actual), z.size());

    std::vector<double> expected_b(z.size());
    std::vector<double> actual_b(z.size());
    split_pair_power(CpuTarget::baseline, z, 3.5, expected, expected_b);
    split_pair_power(GetParam(), z, 3.5, actual, actual_b);
    EXPECT_EQ(first_bit_difference(expected, actual), z.size());
    EXPECT_EQ(first_bit_difference(expected_b, actual_b), z.size());
}

INSTANTIATE_TEST_SUITE_P(Targets, SpectrumKernelTarget, testing::all_cpu_targets(), testing::cpu_target_case_name);

// Bin powers are |x|^2 / energy, computed independently here.
TEST(BinPowers, AreSquaredMagnitudesOverTheEnergy) {
    const std::vector<std::complex<double>> x = {{3.0, 4.0}, {0.0, 0.0}, {-1.0, 2.0}, {0.5, -0.5}};
    std::vector<double> power(4);
    power_of_bins(CpuTarget::baseline, x, 5.0, power);
    EXPECT_EQ(power, (std::vector<double>{5.0, 0.0, 1.0, 0.1}));
}

// Two real segments through one complex transform give each segment's own
// periodogram: a tone in one and noise in the other do not leak into each
// other (beyond rounding), for even and odd windows.
TEST(PeriodogramPair, EqualsTheTwoSeparatePeriodograms) {
    auto plan = std::make_unique<FftPlan>();
    std::vector<std::complex<double>> work(8192);
    for (const std::size_t length : {std::size_t{2436}, std::size_t{4095}}) {
        std::vector<double> window(length);
        double energy = 0.0;
        for (std::size_t k = 0; k < length; ++k) {
            window[k] =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length - 1));
            energy += window[k] * window[k];
        }
        std::vector<double> tone(length);
        std::vector<double> noise(length);
        std::mt19937_64 random(length);
        std::normal_distribution<double> value(0.0, 0.01);
        for (std::size_t k = 0; k < length; ++k) {
            tone[k] = std::cos(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(k) / 42625.0);
            noise[k] = value(random);
        }
        constexpr std::size_t kPoints = 8192;
        std::vector<double> tone_alone(kPoints);
        std::vector<double> noise_alone(kPoints);
        std::vector<double> tone_paired(kPoints);
        std::vector<double> noise_paired(kPoints);
        windowed_periodogram({tone, {}, true, 1.0}, window, energy, kPoints, *plan, work, tone_alone);
        windowed_periodogram({noise, {}, true, 1.0}, window, energy, kPoints, *plan, work, noise_alone);
        windowed_periodogram_pair(tone, noise, window, energy, kPoints, *plan, work, tone_paired, noise_paired);

        const double tone_peak = *std::max_element(tone_alone.begin(), tone_alone.end());
        for (std::size_t k = 0; k < kPoints; ++k) {
            // Rounding of the shared transform is relative to the largest
            // bin of either spectrum (the tone's peak).
            ASSERT_NEAR(tone_paired[k], tone_alone[k], 1e-12 * tone_peak) << "bin " << k;
            ASSERT_NEAR(noise_paired[k], noise_alone[k], 1e-12 * tone_peak) << "bin " << k;
        }
    }
}

}  // namespace
}  // namespace fmana
