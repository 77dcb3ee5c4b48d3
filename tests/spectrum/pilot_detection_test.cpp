// SPDX-License-Identifier: Apache-2.0
// The pilot and RDS-subcarrier tests on hand-made two-sided dB spectra: a
// flat floor with the features each test looks for.
#include "spectrum/pilot_detection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace fmana {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFloor_db = -10.0;

// N points from -rate/2, point N/2 + 1 at 0 Hz, as the analyzer lays them out.
struct TestSpectrum {
    std::vector<double> f;
    std::vector<double> s;

    TestSpectrum(std::size_t n, double rate_hz) : f(n), s(n, kFloor_db) {
        const double df = rate_hz / static_cast<double>(n);
        for (std::size_t k = 0; k < n; ++k) {
            f[k] = (static_cast<double>(k) - static_cast<double>(n / 2)) * df;
        }
    }
    std::size_t nearest(double f_hz) const {
        std::size_t best = 0;
        for (std::size_t k = 0; k < f.size(); ++k) {
            if (std::fabs(f[k] - f_hz) < std::fabs(f[best] - f_hz)) {
                best = k;
            }
        }
        return best;
    }
    void add_line(double f_hz, double above_floor_db) { s[nearest(f_hz)] = kFloor_db + above_floor_db; }
    // A raised-cosine hump from lo to hi peaking height_db above the floor.
    void add_hump(double lo_hz, double hi_hz, double height_db) {
        for (std::size_t k = 0; k < f.size(); ++k) {
            if (f[k] > lo_hz && f[k] < hi_hz) {
                const double x = (f[k] - lo_hz) / (hi_hz - lo_hz);
                s[k] = kFloor_db + height_db * std::sin(std::numbers::pi * x);
            }
        }
    }
};

// 512 points at 127875 Hz: the pilot detection's spectrum of 8192 samples.
TestSpectrum multiplex_spectrum() {
    return TestSpectrum(512, 127875.0);
}

struct PilotCase {
    const char* name;
    double pilot_db;   // above the floor
    double second_db;  // a line at 20 kHz, above the floor (0: none)
    bool detected;
};

class StereoPilot : public ::testing::TestWithParam<PilotCase> {};

// With the default prominence of 10 dB: a line 12 dB above a flat floor is a
// pilot, 9 dB is not; a second line 8 dB below a 12 dB pilot inside
// 16.5..21.5 kHz leaves it less than 10 dB above its neighbourhood.
TEST_P(StereoPilot, StandsOutOfItsNeighbourhood) {
    const PilotCase& c = GetParam();
    TestSpectrum sp = multiplex_spectrum();
    sp.add_line(19000.0, c.pilot_db);
    if (c.second_db != 0.0) {
        sp.add_line(20000.0, c.second_db);
    }
    const PilotDetection pilot = detect_stereo_pilot(sp.f, sp.s, 10.0, 1.0);
    EXPECT_EQ(pilot.detected, c.detected);
    EXPECT_EQ(pilot.level_db, c.detected ? kFloor_db + c.pilot_db : kNoPilotLevel_db);
}

INSTANTIATE_TEST_SUITE_P(Cases, StereoPilot,
                         ::testing::Values(PilotCase{"Twelve", 12.0, 0.0, true}, PilotCase{"Nine", 9.0, 0.0, false},
                                           PilotCase{"SecondTone", 12.0, 4.0, false},
                                           PilotCase{"WeakSecond", 30.0, 4.0, true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The peak is the highest point within 100 Hz of 19 kHz, not necessarily the
// nearest one: on a 20 Hz grid the pilot 60 Hz above is found.
TEST(StereoPilotPeak, IsTheHighestPointNear19k) {
    TestSpectrum sp(8192, 163840.0);  // 20 Hz per point
    sp.add_line(19060.0, 20.0);
    const PilotDetection pilot = detect_stereo_pilot(sp.f, sp.s, 10.0, 1.0);
    EXPECT_TRUE(pilot.detected);
    EXPECT_EQ(pilot.level_db, kFloor_db + 20.0);
}

TEST(StereoPilotEdges, NothingToFindIsNotDetected) {
    TestSpectrum sp = multiplex_spectrum();
    sp.add_line(19000.0, 20.0);
    EXPECT_FALSE(detect_stereo_pilot(sp.f, sp.s, kNaN, 1.0).detected) << "NaN prominence";
    EXPECT_TRUE(detect_stereo_pilot(sp.f, sp.s, -10.0, kNaN).detected) << "|prominence|; NaN slope: feet at 16/22 kHz";
    EXPECT_FALSE(detect_stereo_pilot({}, {}, 10.0, 1.0).detected);
    EXPECT_FALSE(detect_stereo_pilot(std::span(sp.f).first(2), std::span(sp.s).first(2), 10.0, 1.0).detected);
    // A spectrum that ends below 19 kHz.
    TestSpectrum low(512, 36000.0);
    EXPECT_FALSE(detect_stereo_pilot(low.f, low.s, 10.0, 1.0).detected);
    // The pilot on the last point (19133 Hz) has no right neighbour.
    TestSpectrum edge(64, 39500.0);
    edge.s.back() = 20.0;
    EXPECT_FALSE(detect_stereo_pilot(edge.f, edge.s, 10.0, 1.0).detected);
    sp.s[sp.nearest(19000.0)] = kNaN;
    EXPECT_FALSE(detect_stereo_pilot(sp.f, sp.s, 10.0, 1.0).detected) << "NaN level";
}

// RDS: two humps 55.3-56.8 and 57.2-58.7 kHz, 10 dB above the floor, on a
// 62.5 Hz grid so that each band holds its hump's shape.
TestSpectrum rds_spectrum(double lower_db, double upper_db) {
    TestSpectrum sp(4096, 256000.0);
    if (lower_db != 0.0) {
        sp.add_hump(55200.0, 56900.0, lower_db);
    }
    if (upper_db != 0.0) {
        sp.add_hump(57100.0, 58800.0, upper_db);
    }
    return sp;
}

struct RdsCase {
    const char* name;
    double lower_db;
    double upper_db;
    bool detected;
};

class RdsSubcarrier : public ::testing::TestWithParam<RdsCase> {};

// Defaults: sidebands at least 2 dB above the floor on both sides, at most
// 5 dB apart.
TEST_P(RdsSubcarrier, NeedsBothSidebandsAboveTheFloor) {
    const RdsCase& c = GetParam();
    const TestSpectrum sp = rds_spectrum(c.lower_db, c.upper_db);
    EXPECT_EQ(detect_rds_subcarrier(sp.f, sp.s, 2.0, 5.0), c.detected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RdsSubcarrier,
                         ::testing::Values(RdsCase{"Both", 10.0, 10.0, true}, RdsCase{"Imbalance4dB", 10.0, 6.0, true},
                                           RdsCase{"Imbalance6dB", 10.0, 4.0, false},
                                           RdsCase{"LowerOnly", 10.0, 0.0, false},
                                           RdsCase{"UpperOnly", 0.0, 10.0, false}, RdsCase{"None", 0.0, 0.0, false},
                                           RdsCase{"BelowExcess", 1.5, 1.5, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(RdsSubcarrierEdges, SpectrumMustReach59k) {
    TestSpectrum sp(4096, 117000.0);  // ends at 58.5 kHz
    sp.add_hump(55200.0, 56900.0, 10.0);
    EXPECT_FALSE(detect_rds_subcarrier(sp.f, sp.s, 2.0, 5.0));
    const TestSpectrum both = rds_spectrum(10.0, 10.0);
    EXPECT_FALSE(detect_rds_subcarrier(both.f, both.s, kNaN, 5.0));
    EXPECT_FALSE(detect_rds_subcarrier(both.f, both.s, 2.0, kNaN));
    EXPECT_TRUE(detect_rds_subcarrier(both.f, both.s, -2.0, -5.0)) << "settings taken as absolute values";
    EXPECT_FALSE(detect_rds_subcarrier({}, {}, 2.0, 5.0));
}

// A single line in a sideband band is no RDS signal: its valleys lie more
// than 15 dB below it.
TEST(RdsSubcarrierEdges, LinesAreNotSidebands) {
    TestSpectrum sp = rds_spectrum(0.0, 0.0);
    sp.add_hump(55200.0, 56900.0, 3.0);
    sp.add_hump(57100.0, 58800.0, 3.0);
    for (double f_hz = 55400.0; f_hz < 56800.0; f_hz += 250.0) {
        sp.add_line(f_hz, 20.0);
        sp.add_line(f_hz + 1900.0, 20.0);
    }
    EXPECT_FALSE(detect_rds_subcarrier(sp.f, sp.s, 2.0, 5.0));
}

}  // namespace
}  // namespace fmana
