// SPDX-License-Identifier: Apache-2.0
// The stereo demultiplexer's cascades against the responses they are
// designed to meet, measured here from their coefficients: spectral regions,
// DC gains, group delays and the identification values of the reference
// design.
#include "demod/stereo_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace fmana {
namespace {

using Sections = std::span<const BiquadCoefficients>;

std::complex<double> polynomial(const std::array<double, 3>& c, std::complex<double> z_inv) {
    return c[0] + z_inv * (c[1] + z_inv * c[2]);
}

std::complex<double> response(Sections sections, double frequency_hz, double rate_hz) {
    const std::complex<double> z_inv = std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz / rate_hz);
    std::complex<double> h = 1.0;
    for (const BiquadCoefficients& s : sections) {
        h *= polynomial(s.b, z_inv) / polynomial(s.a, z_inv);
    }
    return h;
}

// Group delay of one polynomial sum c[k] z^-k: Re(sum k c[k] z^-k / sum c[k] z^-k).
double polynomial_delay(const std::array<double, 3>& c, std::complex<double> z_inv) {
    const std::complex<double> weighted = z_inv * (c[1] + 2.0 * z_inv * c[2]);
    return (weighted / polynomial(c, z_inv)).real();
}

double group_delay_samples(Sections sections, double frequency_hz, double rate_hz) {
    const std::complex<double> z_inv = std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz / rate_hz);
    double delay = 0.0;
    for (const BiquadCoefficients& s : sections) {
        delay += polynomial_delay(s.b, z_inv) - polynomial_delay(s.a, z_inv);
    }
    return delay;
}

struct Region {
    double f_lo_hz;
    double f_hi_hz;
    double min_db;
    double max_db;
};

struct CascadeCase {
    std::string name;
    Sections sections;
    double dc_gain;
    double rate_hz;
    std::vector<Region> regions;
    double reference_dc_gain;               // of the reference design
    std::array<double, 6> reference_first;  // its first section b0 b1 b2 1 a1 a2
};

class StereoCascadeTest : public ::testing::TestWithParam<CascadeCase> {};

TEST_P(StereoCascadeTest, MeetsItsResponse) {
    const CascadeCase& c = GetParam();
    const std::complex<double> at_dc = response(c.sections, 0.0, c.rate_hz);
    EXPECT_NEAR(at_dc.real(), c.dc_gain, 1e-9 * c.dc_gain) << "the table's DC gain is its cascade's";
    EXPECT_NEAR(at_dc.imag(), 0.0, 1e-9 * c.dc_gain);

    for (const Region& region : c.regions) {
        const double step_hz = std::max(1.0, (region.f_hi_hz - region.f_lo_hz) / 4000.0);
        for (double f = region.f_lo_hz; f <= region.f_hi_hz; f += step_hz) {
            const double level_db = 20.0 * std::log10(std::abs(response(c.sections, f, c.rate_hz)) / c.dc_gain);
            EXPECT_GE(level_db, region.min_db) << f << " Hz";
            EXPECT_LE(level_db, region.max_db) << f << " Hz";
        }
    }

    // Zeros on the unit circle: every numerator reads 1, b1, 1 (the
    // first-order section 1, 1, 0).
    for (const BiquadCoefficients& s : c.sections) {
        EXPECT_EQ(s.b[0], 1.0);
        EXPECT_TRUE(s.b[2] == 1.0 || (s.b[1] == 1.0 && s.b[2] == 0.0));
        EXPECT_EQ(s.a[0], 1.0);
    }

    // The reference design has the same DC gain (its output gain is the
    // reciprocal) and first section, to the digits it is known by.
    EXPECT_NEAR(c.dc_gain, c.reference_dc_gain, 1e-7 * c.reference_dc_gain);
    const BiquadCoefficients& first = c.sections.front();
    const std::array<double, 6> actual = {first.b[0], first.b[1], first.b[2], first.a[0], first.a[1], first.a[2]};
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_NEAR(actual[k], c.reference_first[k], 1e-9) << "coefficient " << k;
    }
}

// Passband "within 0.004 dB": the design reaches -0.0041 dB (127875 Hz) and
// -0.0043 dB (213125 Hz) at 15500 Hz, so the bound is 0.0045 dB. The single
// points (16000, 16500, 1500 Hz) are stated to two digits. The stopbands
// are equiripple with peaks at exactly -80 dB, hence -79.999.
INSTANTIATE_TEST_SUITE_P(
    Cascades, StereoCascadeTest,
    ::testing::Values(
        CascadeCase{"Audio127875",
                    kAudioLowpass15Rate127875.sections,
                    kAudioLowpass15Rate127875.dc_gain,
                    127875.0,
                    {{0.0, 15500.0, -0.0045, 0.0045},
                     {16000.0, 16000.0, -0.68, -0.66},
                     {16500.0, 16500.0, -20.55, -20.45},
                     {17000.0, 63937.5, -400.0, -79.999}},
                    1.0 / 0.0006649793877226217,
                    {1.0, 1.0, 0.0, 1.0, 0.1206938084506861, 0.0}},
        CascadeCase{"Audio213125",
                    kAudioLowpass15Rate213125.sections,
                    kAudioLowpass15Rate213125.dc_gain,
                    213125.0,
                    {{0.0, 15500.0, -0.0045, 0.0045},
                     {16000.0, 16000.0, -0.72, -0.70},
                     {16500.0, 16500.0, -20.8, -20.5},
                     {17000.0, 106562.5, -400.0, -79.999}},
                    1.0 / 0.000236149249098692,
                    {1.0, 1.839493329393364, 1.0, 1.0, -0.284399342355825, 0.02662882989917}},
        CascadeCase{"Pilot127875",
                    kPilotLowpass7Rate127875.sections,
                    kPilotLowpass7Rate127875.dc_gain,
                    127875.0,
                    {{0.0, 1000.0, -0.001, 0.001}, {1500.0, 1500.0, -0.36, -0.34}, {2000.0, 63937.5, -400.0, -79.999}},
                    11991.836,
                    {1.0, -1.353179042708911, 1.0, 1.0, -1.764928013935752, 0.7791600200901384}},
        CascadeCase{"Pilot213125",
                    kPilotLowpass7Rate213125.sections,
                    kPilotLowpass7Rate213125.dc_gain,
                    213125.0,
                    {{0.0, 1000.0, -0.001, 0.001}, {1500.0, 1500.0, -0.36, -0.34}, {2000.0, 106562.5, -400.0, -79.999}},
                    11712.884,
                    {1.0, -1.740514287124861, 1.0, 1.0, -1.855740798540349, 0.8611085373105166}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(StereoTables, SectionCounts) {
    EXPECT_EQ(kAudioLowpass15Rate127875.sections.size(), 15u);
    EXPECT_EQ(kAudioLowpass15Rate213125.sections.size(), 15u);
    EXPECT_EQ(kPilotLowpass7Rate127875.sections.size(), 7u);
    EXPECT_EQ(kPilotLowpass7Rate213125.sections.size(), 7u);
    // The odd-order 127875 Hz audio set starts with its first-order section.
    const BiquadCoefficients& first = kAudioLowpass15Rate127875.sections.front();
    EXPECT_EQ(first.b[2], 0.0);
    EXPECT_EQ(first.a[2], 0.0);
}

struct DelayCase {
    std::string name;
    Sections pilot;
    const PilotDelayTable* table;
    double rate_hz;
    double step_hz;
    double dc_delay;         // group delay at 0 Hz, samples
    double reference_first;  // the reference table's entries 1 and 31
    double reference_last;
};

class PilotDelayTest : public ::testing::TestWithParam<DelayCase> {};

// Each entry is the group delay of its own pilot low-pass at j * step,
// computed here from the sections' polynomials. The design script's own
// evaluation agrees to a few 1e-9 samples; the demultiplexer rounds the delay
// to whole samples, so 1e-7 is far inside what matters.
TEST_P(PilotDelayTest, HoldsTheFiltersGroupDelay) {
    const DelayCase& c = GetParam();
    EXPECT_EQ(c.table->step_hz, c.step_hz);
    for (std::size_t j = 1; j <= kPilotDelayPoints; ++j) {
        const double f_hz = static_cast<double>(j) * c.step_hz;
        EXPECT_NEAR(c.table->delay_samples[j - 1], group_delay_samples(c.pilot, f_hz, c.rate_hz), 1e-7) << j;
    }
    // The stated delay at DC to the two decimals it is given with, and the
    // reference table's ends to its eight digits.
    EXPECT_NEAR(group_delay_samples(c.pilot, 0.0, c.rate_hz), c.dc_delay, 0.005);
    EXPECT_NEAR(c.table->delay_samples.front(), c.reference_first, 1e-5);
    EXPECT_NEAR(c.table->delay_samples.back(), c.reference_last, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PilotDelayTest,
    ::testing::Values(DelayCase{"Rate127875", kPilotLowpass7Rate127875.sections, &kPilotDelayRate127875, 127875.0, 10.0,
                                69.73, 69.735478, 71.813248},
                      DelayCase{"Rate213125", kPilotLowpass7Rate213125.sections, &kPilotDelayRate213125, 213125.0,
                                50.0 / 3.0, 116.28, 116.29194, 126.46927}),
    [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace fmana
