// SPDX-License-Identifier: Apache-2.0
// Filter primitives against their definitions: fast kernels against naive
// oracles over lengths 0, 1, odd and powers of two, and the corner cases.
#include "dsp/biquad.hpp"
#include "dsp/channel_filter.hpp"
#include "dsp/decimate_fir.hpp"
#include "dsp/fm_discriminator.hpp"
#include "dsp/line_fit.hpp"
#include "dsp/oscillator.hpp"
#include "dsp/robust_atan2.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace fmana {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

std::vector<double> random_values(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(count);
    for (double& v : values) {
        v = uniform(generator);
    }
    return values;
}

// y[k] = sum_j h[j] x[k-j], zero before the start.
std::vector<double> naive_convolution(const std::vector<double>& h, const std::vector<double>& x) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t k = 0; k < x.size(); ++k) {
        for (std::size_t j = 0; j < h.size() && j <= k; ++j) {
            y[k] += h[j] * x[k - j];
        }
    }
    return y;
}

// Sums of up to 128 products of values below 1 in magnitude: the order of
// summation changes the result by a few ulp of the largest partial sum.
constexpr double kSumTolerance = 1e-13;

TEST(RobustAtan2, Corners) {
    struct Case {
        double y, x, angle;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0},       {-0.0, -0.0, 0.0},          {1.0, 0.0, kPi / 2},
        {-1.0, 0.0, -kPi / 2}, {1.0, -0.0, kPi / 2},       {-kInf, kInf, -kPi / 4},
        {kInf, kInf, kPi / 4}, {kInf, -kInf, 3 * kPi / 4}, {-kInf, -kInf, -3 * kPi / 4},
        {1.0, 1.0, kPi / 4},   {-1.0, -1.0, -3 * kPi / 4}, {0.0, -1.0, kPi},
        {-0.0, -1.0, kPi},     {kInf, 1.0, kPi / 2},       {1.0, -kInf, kPi},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(robust_atan2(c.y, c.x), c.angle) << "y=" << c.y << " x=" << c.x;
    }
    EXPECT_TRUE(std::isnan(robust_atan2(kNaN, 1.0)));
    EXPECT_TRUE(std::isnan(robust_atan2(1.0, kNaN)));
    EXPECT_TRUE(std::isnan(robust_atan2(kNaN, kInf)));
}

// The arctangent of finite points against the library's atan2: over a
// dense circle, near the axes and diagonals, and at random magnitudes. The
// polynomial is good to 4e-16 rad and each octant step adds at most a
// rounding of a value below pi (4.4e-16).
TEST(RobustAtan2, AgreesWithTheStandardArctangent) {
    constexpr double kTolerance = 1.5e-15;
    // Angles near -pi and pi are the same point: compare around the circle.
    const auto difference = [](double a, double b) { return std::remainder(a - b, 2.0 * kPi); };
    for (int k = -200000; k <= 200000; ++k) {
        const double angle = kPi * k / 200000.0;
        const double y = std::sin(angle);
        const double x = std::cos(angle);
        ASSERT_NEAR(difference(robust_atan2(y, x), std::atan2(y, x)), 0.0, kTolerance) << angle;
    }
    std::mt19937 generator(12);
    std::uniform_real_distribution<double> exponent(-300.0, 300.0);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int k = 0; k < 200000; ++k) {
        const double y = mantissa(generator) * std::pow(10.0, exponent(generator) / 10.0);
        const double x = mantissa(generator) * std::pow(10.0, exponent(generator) / 10.0);
        ASSERT_NEAR(difference(robust_atan2(y, x), std::atan2(y, x)), 0.0, kTolerance) << y << " " << x;
    }
    const double edges[] = {0.41421356237309503, 0.41421356237309515, 1.0, 1.0 + 1e-16, 1e-300, 1e300};
    for (const double t : edges) {
        for (const double sx : {1.0, -1.0}) {
            for (const double sy : {1.0, -1.0}) {
                EXPECT_NEAR(difference(robust_atan2(sy * t, sx), std::atan2(sy * t, sx)), 0.0, kTolerance) << t;
                EXPECT_NEAR(difference(robust_atan2(sy, sx * t), std::atan2(sy, sx * t)), 0.0, kTolerance) << t;
            }
        }
    }
}

// Points whose coordinates are near the largest double: their sum would
// overflow, yet the angle is as exact as anywhere else (same tolerance).
TEST(RobustAtan2, PointsNearTheLargestDouble) {
    constexpr double kTolerance = 1.5e-15;
    const auto difference = [](double a, double b) { return std::remainder(a - b, 2.0 * kPi); };
    for (const double radius : {0x1p1000, 1e308, std::numeric_limits<double>::max()}) {
        for (int k = -720; k <= 720; ++k) {
            const double angle = kPi * k / 720.0;
            const double y = radius * std::sin(angle);
            const double x = radius * std::cos(angle);
            ASSERT_NEAR(difference(robust_atan2(y, x), std::atan2(y, x)), 0.0, kTolerance) << radius << " " << angle;
        }
    }
}

TEST(IsInfinite, OnlyTheTwoInfinities) {
    EXPECT_TRUE(is_infinite(kInf));
    EXPECT_TRUE(is_infinite(-kInf));
    EXPECT_FALSE(is_infinite(kNaN));
    EXPECT_FALSE(is_infinite(std::numeric_limits<double>::max()));
    EXPECT_FALSE(is_infinite(0.0));
}

TEST(Biquad, PassThroughAndFirstDifferenceIdentities) {
    const std::vector<double> x = random_values(9, 1);
    std::vector<double> y(x.size(), kNaN);
    biquad_section({{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}, x, y);
    EXPECT_EQ(y, x);

    biquad_section({{1.0, 1.0, 0.0}, {1.0, 0.0, 0.0}}, x, y);
    EXPECT_EQ(y[0], x[0]);
    for (std::size_t k = 1; k < x.size(); ++k) {
        EXPECT_EQ(y[k], x[k] + x[k - 1]) << k;
    }
}

TEST(Biquad, SectionMatchesTheRecursionInPlaceAndForShortInputs) {
    const BiquadCoefficients s{{0.3, -0.2, 0.1}, {1.0, -1.2, 0.5}};
    for (const std::size_t n : {0U, 1U, 2U, 3U, 64U, 257U}) {
        const std::vector<double> x = random_values(n, 2);
        std::vector<double> expected(n);
        for (std::size_t k = 0; k < n; ++k) {
            const auto at = [&](const std::vector<double>& v, std::size_t back) {
                return k >= back ? v[k - back] : 0.0;
            };
            expected[k] = s.b[0] * x[k] + s.b[1] * at(x, 1) + s.b[2] * at(x, 2) - s.a[1] * at(expected, 1) -
                          s.a[2] * at(expected, 2);
        }
        std::vector<double> y(n + 2, 7.0);  // two guard values must stay untouched
        biquad_section(s, x, y);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(y[k], expected[k], kSumTolerance) << "n=" << n << " k=" << k;
        }
        EXPECT_EQ(y[n], 7.0);
        EXPECT_EQ(y[n + 1], 7.0);

        std::vector<double> in_place = x;
        biquad_section(s, in_place, in_place);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(in_place[k], expected[k], kSumTolerance);
        }
    }
}

TEST(Biquad, CascadeAlternatesBetweenTheTwoArrays) {
    const BiquadCoefficients sections[] = {
        {{0.5, 0.5, 0.0}, {1.0, 0.0, 0.0}}, {{1.0, 0.0, 0.0}, {1.0, -0.5, 0.0}}, {{0.2, 0.3, 0.4}, {1.0, 0.1, 0.2}}};
    const std::vector<double> x = random_values(100, 3);
    std::vector<double> expected = x;
    for (const auto& s : sections) {
        biquad_section(s, expected, expected);
    }
    for (std::size_t used = 0; used <= 3; ++used) {
        std::vector<double> first = x;
        std::vector<double> second(x.size());
        const std::span<double> out = biquad_cascade(std::span(sections, used), first, second);
        EXPECT_EQ(out.data(), used % 2 == 1 ? second.data() : first.data()) << used;
        if (used == 3) {
            for (std::size_t k = 0; k < x.size(); ++k) {
                EXPECT_NEAR(out[k], expected[k], kSumTolerance);
            }
        }
    }
}

// The cascade runs groups of sections in one pass, each section a sample
// behind the one before it; every value must still be exactly what running
// the sections one by one gives, for every number of sections (whole groups
// and remainders) and for signals shorter than a group.
TEST(Biquad, CascadeEqualsTheSectionsOneByOneBitForBit) {
    std::vector<BiquadCoefficients> sections;
    for (std::size_t s = 0; s < 15; ++s) {
        const double r = 0.5 + 0.03 * static_cast<double>(s);  // stable poles at radius r
        sections.push_back({{0.1 + 0.01 * static_cast<double>(s), 0.2, -0.05}, {1.0, -1.1 * r, r * r}});
    }
    for (const std::size_t n : {0U, 1U, 2U, 3U, 5U, 1000U}) {
        const std::vector<double> x = random_values(n, 5);
        for (std::size_t used = 1; used <= sections.size(); ++used) {
            std::vector<double> expected = x;
            for (std::size_t s = 0; s < used; ++s) {
                biquad_section(sections[s], expected, expected);
            }
            std::vector<double> first = x;
            std::vector<double> second(n);
            const std::span<double> out = biquad_cascade(std::span(sections).first(used), first, second);
            ASSERT_EQ(out.size(), n);
            for (std::size_t k = 0; k < n; ++k) {
                ASSERT_EQ(out[k], expected[k]) << used << " sections, n=" << n << ", k=" << k;
            }
        }
    }
}

// The carrier agrees with direct evaluation of every angle to a few units
// in the last place, over a whole block and at the anchors' seams.
TEST(CarrierWave, AgreesWithDirectEvaluation) {
    constexpr double kRate_hz = 127875.0;
    constexpr double kFrequency_hz = 37998.7;
    constexpr double kPhase_rad = -1.234;
    const std::size_t n = 13107;
    std::vector<double> c(n);
    std::vector<double> s(n);
    carrier_wave(kFrequency_hz, kRate_hz, kPhase_rad, c, s);
    double worst = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * kFrequency_hz * (static_cast<double>(k) / kRate_hz) + kPhase_rad;
        worst = std::max({worst, std::fabs(c[k] - std::cos(angle)), std::fabs(s[k] - std::sin(angle))});
    }
    // The angle itself is known to about 1e-16 of its size (up to 2.4e4 rad).
    EXPECT_LT(worst, 2e-11);
    std::vector<double> cos_only(100);
    carrier_wave(kFrequency_hz, kRate_hz, kPhase_rad, cos_only, {});
    EXPECT_EQ(std::vector<double>(c.begin(), c.begin() + 100), cos_only);
}

TEST(LineFit, ExactLineAndDegenerateInput) {
    const std::vector<double> u = {1, 2, 3};
    const std::vector<double> v = {3, 5, 7};
    const LineFit fit = line_fit(u, v);
    EXPECT_DOUBLE_EQ(fit.slope, 2.0);
    EXPECT_DOUBLE_EQ(fit.intercept, 1.0);

    // Noisy points around v = -0.5 u + 4: least squares recovers the line
    // within the noise's effect (0.01 amplitude over 200 points).
    std::vector<double> uu(200);
    std::vector<double> vv(200);
    const std::vector<double> noise = random_values(200, 4);
    for (std::size_t i = 0; i < uu.size(); ++i) {
        uu[i] = 0.05 * static_cast<double>(i);
        vv[i] = -0.5 * uu[i] + 4.0 + 0.01 * noise[i];
    }
    const LineFit noisy = line_fit(uu, vv);
    EXPECT_NEAR(noisy.slope, -0.5, 1e-3);
    EXPECT_NEAR(noisy.intercept, 4.0, 5e-3);

    EXPECT_TRUE(std::isnan(line_fit({}, {}).slope));
    const std::vector<double> same = {2, 2, 2};
    EXPECT_TRUE(std::isnan(line_fit(same, v).slope));
}

TEST(ChannelFilter, MatchesDirectConvolutionInAnyWindow) {
    const std::vector<double> taps = random_values(41, 5);
    for (const std::size_t n : {0U, 1U, 7U, 40U, 41U, 64U, 1000U, 1024U}) {
        const std::vector<double> x = random_values(n, 6);
        const std::vector<double> expected = naive_convolution(taps, x);
        std::vector<double> whole(n);
        EXPECT_EQ(channel_filter(taps, x, 0, whole), n);
        // The same outputs, computed in windows of 13 values.
        std::vector<double> pieces(n);
        for (std::size_t first = 0; first < n; first += 13) {
            channel_filter(taps, x, first, std::span(pieces).subspan(first, std::min<std::size_t>(13, n - first)));
        }
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(whole[k], expected[k], kSumTolerance) << "n=" << n << " k=" << k;
            EXPECT_NEAR(pieces[k], expected[k], kSumTolerance) << "n=" << n << " k=" << k;
        }
    }
    std::vector<double> out(4, 7.0);
    EXPECT_EQ(channel_filter(taps, std::vector<double>(3, 1.0), 5, out), 0U);
    EXPECT_EQ(out[0], 7.0);
}

TEST(FmDiscriminator, PhaseStepsBecomeHertz) {
    constexpr double kRate_hz = 1000.0;
    // Phases 0, pi/2, pi, -pi/2 (+pi/2 each), then 0 (+pi/2 again across the
    // wrap), then pi (a step of exactly pi stays +pi), then -pi/4 ... as
    // +3pi/4 (wrapped from -5pi/4).
    const std::vector<double> x = {1, 0, -1, 0, 1, -1, std::cos(-kPi / 4)};
    const std::vector<double> y = {0, 1, 0, -1, 0, 0, std::sin(-kPi / 4)};
    FmDiscriminator discriminator({.rate_hz = kRate_hz});
    discriminator.reset();
    EXPECT_FALSE(discriminator.has_previous());
    ASSERT_EQ(discriminator.output_count(x.size()), x.size() - 1);
    std::vector<double> out(x.size(), kNaN);
    ASSERT_EQ(discriminator.process(x, y, out), x.size() - 1);
    const double expected[] = {250.0, 250.0, 250.0, 250.0, 500.0, 375.0};  // fraction of a turn x fs
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_NEAR(out[k], expected[k], 1e-9) << k;
    }
    EXPECT_NEAR(discriminator.last_phase_rad(), -kPi / 4, 1e-15);

    // A carried phase continues: the first sample is taken against it.
    discriminator.set_last_phase(0.0);
    EXPECT_TRUE(discriminator.has_previous());
    ASSERT_EQ(discriminator.process(std::span(x).subspan(1, 1), std::span(y).subspan(1, 1), out), 1U);
    EXPECT_NEAR(out[0], 250.0, 1e-9);
    // Above 100 rad, or not a number: no previous block.
    for (const double none : {100.5, kNaN, kInf}) {
        discriminator.set_last_phase(none);
        EXPECT_FALSE(discriminator.has_previous()) << none;
    }
}

TEST(FirDecimator, FirstBlockKeepsPositionsOneSixElevenAndReturnsPhaseTwo) {
    const std::vector<double> taps = random_values(81, 7);
    const std::vector<double> x = random_values(999, 8);
    const std::vector<double> filtered = naive_convolution(taps, x);
    FirDecimator decimator({.taps = taps, .factor = 5});
    std::vector<double> out(300);
    ASSERT_EQ(decimator.process(x, out), 200U);
    EXPECT_EQ(decimator.phase(), 2U);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_NEAR(out[i], filtered[5 * i], kSumTolerance) << i;
    }
    // History: the last 80 inputs, oldest first.
    ASSERT_EQ(decimator.history().size(), 80U);
    EXPECT_EQ(decimator.history().front(), x[999 - 80]);
    EXPECT_EQ(decimator.history().back(), x[998]);
}

// Any split of an input into blocks, with history and phase carried, gives
// the decimated direct convolution of the whole input.
TEST(FirDecimator, BlocksWithCarriedStateEqualTheWholeInput) {
    struct Case {
        std::size_t taps, factor;
    };
    const Case cases[] = {{81, 5}, {57, 3}, {19, 2}, {1, 4}, {8, 1}};
    for (const Case& c : cases) {
        const std::vector<double> taps = random_values(c.taps, 9);
        for (const std::size_t n : {0U, 1U, 2U, 17U, 256U, 999U, 1024U}) {
            const std::vector<double> x = random_values(n, 10);
            const std::vector<double> filtered = naive_convolution(taps, x);
            std::vector<double> expected;
            for (std::size_t t = 0; t < n; t += c.factor) {
                expected.push_back(filtered[t]);
            }

            std::mt19937 generator(11);
            std::uniform_int_distribution<std::size_t> block_length(0, 90);
            FirDecimator decimator({.taps = taps, .factor = c.factor});
            std::vector<double> out(n + 1, kNaN);
            std::size_t produced = 0;
            for (std::size_t start = 0; start < n;) {
                const std::size_t length = std::min(block_length(generator), n - start);
                // Hand the state over as a caller would between two calls.
                FirDecimator next({.taps = taps, .factor = c.factor});
                const std::vector<double> history(decimator.history().begin(), decimator.history().end());
                next.set_state(history, static_cast<double>(decimator.phase()));
                const std::size_t expected_count = next.output_count(length);
                ASSERT_EQ(next.process(std::span(x).subspan(start, length), std::span(out).subspan(produced)),
                          expected_count);
                produced += expected_count;
                start += length;
                decimator = next;
            }
            ASSERT_EQ(produced, expected.size()) << "taps=" << c.taps << " n=" << n;
            for (std::size_t i = 0; i < produced; ++i) {
                EXPECT_NEAR(out[i], expected[i], kSumTolerance) << "taps=" << c.taps << " n=" << n << " i=" << i;
            }
        }
    }
}

TEST(FirDecimator, ShortHistoryAndOutOfRangePhase) {
    const std::vector<double> taps = {1.0, 10.0, 100.0};
    FirDecimator decimator({.taps = taps, .factor = 2});
    // One value of history: the older one is zero. Phase NaN means 1.
    const std::vector<double> history = {3.0};
    decimator.set_state(history, kNaN);
    const std::vector<double> x = {1.0, 2.0, 4.0};
    std::vector<double> out(2);
    ASSERT_EQ(decimator.process(x, out), 2U);
    EXPECT_DOUBLE_EQ(out[0], 1.0 * 1 + 10.0 * 3 + 100.0 * 0);
    EXPECT_DOUBLE_EQ(out[1], 1.0 * 4 + 10.0 * 2 + 100.0 * 1);
    EXPECT_EQ(decimator.phase(), 2U);

    decimator.set_state({}, 7.0);  // beyond the factor: 1
    EXPECT_EQ(decimator.phase(), 1U);
    decimator.set_state({}, 2.0);
    EXPECT_EQ(decimator.output_count(1), 0U);
    ASSERT_EQ(decimator.process(std::span(x).first(1), out), 0U);
    EXPECT_EQ(decimator.phase(), 1U);  // the kept position moved one sample closer
}

}  // namespace
}  // namespace fmana
