// SPDX-License-Identifier: Apache-2.0
// Each coefficient table against the response it is designed to meet,
// measured here from its coefficients.
#include "dsp/fir_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fmana {
namespace {

struct TableCase {
    std::string name;
    std::span<const double> taps;
    std::size_t length;
    double rate_hz;
    double point6_hz;   // nominal -6 dB point
    double point60_hz;  // nominal -60 dB point
    double first;       // identification values of the reference design
    double centre;
};

// Frequencies from_hz, from_hz + step_hz, ... up to to_hz.
std::vector<double> frequency_grid(double from_hz, double to_hz, double step_hz) {
    std::vector<double> grid;
    for (int k = 0; from_hz + k * step_hz <= to_hz; ++k) {
        grid.push_back(from_hz + k * step_hz);
    }
    return grid;
}

double level_db(std::span<const double> taps, double frequency_hz, double rate_hz) {
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * frequency_hz / rate_hz;
    for (std::size_t k = 0; k < taps.size(); ++k) {
        sum += taps[k] * std::polar(1.0, -w * static_cast<double>(k));
    }
    return 20.0 * std::log10(std::abs(sum));
}

// First frequency on a 10 Hz grid at which the level falls to level_db.
std::optional<double> first_frequency_below(std::span<const double> taps, double rate_hz, double level) {
    for (const double f : frequency_grid(0.0, rate_hz / 2.0, 10.0)) {
        if (level_db(taps, f, rate_hz) <= level) {
            return f;
        }
    }
    return std::nullopt;
}

class FirTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(FirTableTest, MeetsItsResponse) {
    const TableCase& c = GetParam();
    const auto taps = c.taps;
    ASSERT_EQ(taps.size(), c.length);

    for (std::size_t k = 0; k < taps.size(); ++k) {
        EXPECT_EQ(taps[k], taps[taps.size() - 1 - k]) << "linear phase needs exact symmetry, tap " << k;
    }
    double dc_gain = 0.0;
    for (const double h : taps) {
        dc_gain += h;
    }
    EXPECT_NEAR(dc_gain, 1.0, 1e-5);

    // The nominal points are rounded figures ("about 78 kHz"); the designs
    // meet them within 3 kHz, well inside the spacing of the -6 and -60 dB points.
    const auto point6 = first_frequency_below(taps, c.rate_hz, -6.0);
    const auto point60 = first_frequency_below(taps, c.rate_hz, -60.0);
    ASSERT_TRUE(point6.has_value());
    ASSERT_TRUE(point60.has_value());
    EXPECT_NEAR(*point6, c.point6_hz, 3000.0);
    EXPECT_NEAR(*point60, c.point60_hz, 3000.0);

    // Stopband: from the -60 dB point on the response stays below -60 dB.
    for (const double f : frequency_grid(*point60, c.rate_hz / 2.0, 500.0)) {
        EXPECT_LT(level_db(taps, f, c.rate_hz), -60.0) << f << " Hz";
    }

    // The design reproduces the reference design's identification values: the
    // centre tap within 0.01 %, the tiny first tap within 2 % (band edges
    // rounded to whole hertz move it by up to about 1 %).
    EXPECT_NEAR(taps[taps.size() / 2], c.centre, 1e-4 * c.centre);
    EXPECT_NEAR(taps[0], c.first, 0.02 * std::fabs(c.first));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, FirTableTest,
    ::testing::Values(TableCase{"T81", kFirT81, 81, 639375.0, 78e3, 98e3, 2.8129792e-05, 0.2436059},
                      TableCase{"T57", kFirT57, 57, 639375.0, 91e3, 117e3, 4.0162815e-05, 0.28109149},
                      TableCase{"C53", kFirC53, 53, 639375.0, 302e3, 320e3, 1.4500535e-05, 0.93976078},
                      TableCase{"C53N", kFirC53N, 53, 639375.0, 101e3, 128e3, 8.8211612e-05, 0.31344927},
                      TableCase{"C41W", kFirC41W, 41, 639375.0, 209e3, 246e3, -8.908856e-05, 0.65444928},
                      TableCase{"C41", kFirC41, 41, 1278750.0, 179e3, 249e3, -0.00014554846, 0.2791057},
                      TableCase{"C101", kFirC101, 101, 1278750.0, 102e3, 131e3, 3.7044583e-05, 0.15596947}),
    [](const auto& case_info) { return case_info.param.name; });

// The half-band stage ahead of the decimators at 1278750 Hz: every other tap
// zero, centre 1/2, flat where the multiplex lies and deep where the rate
// halving folds signals onto it.
TEST(HalfBandTable, IsAHalfBandFilter) {
    const auto taps = std::span<const double>(kFirHalfBand19);
    const std::size_t centre = taps.size() / 2;
    EXPECT_EQ(taps[centre], 0.5);
    double dc_gain = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k) {
        dc_gain += taps[k];
        EXPECT_EQ(taps[k], taps[taps.size() - 1 - k]);
        if (k != centre && (k % 2) == (centre % 2)) {
            EXPECT_EQ(taps[k], 0.0) << k;
        }
    }
    EXPECT_NEAR(dc_gain, 1.0, 1e-12);
    const double rate_hz = 1278750.0;
    for (const double f : frequency_grid(0.0, 100e3, 1000.0)) {
        EXPECT_NEAR(level_db(taps, f, rate_hz), 0.0, 1e-5) << f;  // flat within 1e-6 in amplitude
    }
    for (const double f : frequency_grid(rate_hz / 2.0 - 100e3, rate_hz / 2.0, 1000.0)) {
        EXPECT_LT(level_db(taps, f, rate_hz), -100.0) << f;
    }
}

}  // namespace
}  // namespace fmana
