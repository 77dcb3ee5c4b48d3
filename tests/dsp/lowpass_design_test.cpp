// SPDX-License-Identifier: Apache-2.0
// The designed low-pass filters by spectral regions, their response
// computed directly from the taps.
#include "dsp/lowpass_design.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace fmana::stream {
namespace {

// Designs low-pass filters with kaiser_lowpass and measures each one by evaluating the Fourier sum
// of its taps at single frequencies, in decibels. The parameterized test takes a sample rate, band
// edges, an attenuation and a tap limit from a table, checks the length and the symmetry of the
// taps, then scans frequency regions and holds the response between two limits. A gain of one
// reads 0 dB. A sum of exactly zero, as from an empty filter, reads minus infinity and so fails
// even the -300 dB floor of the stop bands.
double response_db(const std::vector<double>& taps, double frequency_hz, double rate_hz) {
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k) {
        sum += taps[k] * std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz * static_cast<double>(k) / rate_hz);
    }
    return 20.0 * std::log10(std::abs(sum));
}

// Both limits are inclusive. A NaN response fails them too, because comparisons with NaN are
// false.
struct Region {
    double f_lo_hz;
    double f_hi_hz;
    double min_db;
    double max_db;
};

// The regions need not end at the design edges. The case cut short is designed for 15 and 19 kHz
// but checked only up to 14 kHz and from 19.5 kHz, since fewer taps widen the transition between
// the bands.
struct DesignCase {
    const char* name;
    double rate_hz;
    double pass_hz;
    double stop_hz;
    double attenuation_db;
    std::size_t max_taps;
    std::vector<Region> regions;
};

class LowpassDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P(LowpassDesign, MeetsItsRegions) {
    const DesignCase& c = GetParam();
    const std::vector<double> taps = kaiser_lowpass(c.rate_hz, c.pass_hz, c.stop_hz, c.attenuation_db, c.max_taps);
    ASSERT_LE(taps.size(), c.max_taps);
    // An odd length N delays by (N - 1) / 2 samples, a whole number: 31 for 63 taps. Under the
    // limit of 128 the longest filter that passes therefore has 127 taps.
    EXPECT_EQ(taps.size() % 2, 1U) << "odd: a whole-sample delay";
    // Mirrored taps are compared without a tolerance. With 63 taps the loop pairs 0 with 62 up to
    // 30 with 32, and leaves out tap 31, which is its own mirror image.
    for (std::size_t k = 0; k < taps.size() / 2; ++k) {
        EXPECT_EQ(taps[k], taps[taps.size() - 1 - k]) << "linear phase";
    }
    for (const Region& r : c.regions) {
        // The 201 points include both edges of the region. In the stop band at 2.4 MHz they lie
        // 3600 Hz apart, while side lobes of a filter of at most 128 taps are roughly 2.4e6 / 128
        // = 18750 Hz wide or wider, so a lobe is sampled several times.
        for (int step = 0; step <= 200; ++step) {
            const double f = r.f_lo_hz + (r.f_hi_hz - r.f_lo_hz) * step / 200.0;
            const double db = response_db(taps, f, c.rate_hz);
            EXPECT_GE(db, r.min_db) << c.name << " at " << f << " Hz";
            EXPECT_LE(db, r.max_db) << c.name << " at " << f << " Hz";
        }
    }
}

// Kaiser's ripple for A dB is 10^(-A/20) in both bands: 70 dB gives ±0.003 dB
// in the pass band; 2 dB of margin in the stop band covers what is left of
// the length estimate's error. A filter cut short by max_taps keeps its
// flat pass band but stops less: 63 taps for 15/19 kHz at 106562.5 Hz
// reach about 30 dB instead of 60.
INSTANTIATE_TEST_SUITE_P(Designs, LowpassDesign,
                         ::testing::Values(DesignCase{"channel at 2.4 MHz",
                                                      2.4e6,
                                                      200e3,
                                                      480e3,
                                                      70.0,
                                                      128,
                                                      {{0.0, 200e3, -0.005, 0.005}, {480e3, 1.2e6, -300.0, -68.0}}},
                                           DesignCase{"channel at 639375 Hz",
                                                      639375.0,
                                                      200e3,
                                                      300e3,
                                                      70.0,
                                                      128,
                                                      {{0.0, 200e3, -0.005, 0.005}, {300e3, 319687.5, -300.0, -68.0}}},
                                           DesignCase{"audio at 106562.5 Hz",
                                                      106562.5,
                                                      15e3,
                                                      19e3,
                                                      60.0,
                                                      127,
                                                      {{0.0, 15e3, -0.01, 0.01}, {19e3, 53281.25, -300.0, -58.0}}},
                                           DesignCase{"audio, cut short",
                                                      106562.5,
                                                      15e3,
                                                      19e3,
                                                      60.0,
                                                      63,
                                                      {{0.0, 14e3, -0.05, 0.05}, {19.5e3, 53281.25, -300.0, -25.0}}}),
                         [](const ::testing::TestParamInfo<DesignCase>& case_info) {
                             std::string name = case_info.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, and they must stay distinct after the replacement:
                                 // "audio, cut short" becomes "audio__cut_short". The cast is
                                 // needed because isalnum is undefined for negative char values.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(LowpassDesign, GainScalesTheWholeResponse) {
    const std::vector<double> taps = kaiser_lowpass(852500.0, 80e3, 133125.0, 80.0, 65, 4.0);
    // At 0 Hz each phase factor is 1, so the response is the plain sum of the taps, here 4 or
    // about 12.04 dB. The tolerance is far below the ripple of an 80 dB design (1e-4, about 0.0009
    // dB), so the taps must be scaled to hit the gain exactly at 0 Hz.
    EXPECT_NEAR(response_db(taps, 0.0, 852500.0), 20.0 * std::log10(4.0), 1e-9);
}

}  // namespace
}  // namespace fmana::stream
