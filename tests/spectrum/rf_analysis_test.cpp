// SPDX-License-Identifier: Apache-2.0
#include "spectrum/rf_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fmana {
namespace {

// A centred axis of n points with spacing df, zero at index n/2.
struct Spectrum {
    std::vector<double> frequency_hz;
    std::vector<double> level_db;
    std::vector<double> work;

    Spectrum(std::size_t n, double df, double level) : frequency_hz(n), level_db(n, level), work(n) {
        const std::size_t zero_index = n / 2;
        for (std::size_t k = 0; k < n; ++k) {
            frequency_hz[k] = (static_cast<double>(k) - static_cast<double>(zero_index)) * df;
        }
    }
    RfFigures analyze(const RfSettings& settings) { return rf_power_analysis(frequency_hz, level_db, settings, work); }
};

RfSettings settings_for(double rate_hz, double noise_bw_hz) {
    RfSettings s;
    s.rate_hz = rate_hz;
    s.noise_bw_hz = noise_bw_hz;
    return s;
}

TEST(RfPowerAnalysis, FlatSpectrumIntegratesToLevelTimesBandOverNoiseBandwidth) {
    // N points at L dB each: sum = N 10^(L/10); scaled by fs/(E N) the total
    // is L + 10 log10(fs/E).
    const double fs = 1024000.0;
    Spectrum s(1024, 1000.0, -40.0);
    const RfFigures f = s.analyze(settings_for(fs, 2000.0));
    EXPECT_NEAR(f.total_power_db, -40.0 + 10.0 * std::log10(fs / 2000.0), 1e-9);
    // Channel of 200 kHz: points with |F| < 100 kHz, i.e. -99..99 kHz = 199 points.
    EXPECT_NEAR(f.channel_power_db, f.total_power_db + 10.0 * std::log10(199.0 / 1024.0), 1e-9);
    // Mean of a symmetric axis less its unpaired lowest point.
    EXPECT_NEAR(f.mean_frequency_hz, -512000.0 / 1024.0, 1e-6);
}

TEST(RfPowerAnalysis, PowerInOnePointKeepsOuterEdges) {
    Spectrum s(256, 100.0, -300.0);
    s.level_db[140] = 0.0;
    const RfFigures f = s.analyze(settings_for(25600.0, 100.0));
    EXPECT_EQ(f.occupied_low_hz, s.frequency_hz.front());
    EXPECT_EQ(f.occupied_high_hz, s.frequency_hz.back());
    EXPECT_EQ(f.occupied_bw_hz, s.frequency_hz.back() - s.frequency_hz.front());
    EXPECT_NEAR(f.mean_frequency_hz, s.frequency_hz[140], 1e-9);
}

TEST(RfPowerAnalysis, OccupiedBandOfABlockSpectrum) {
    // Equal power in points 100..199 of 300: 99 % leaves 0.5 % (half a point)
    // outside each side, so the edges are the block's first and last points,
    // which count as outside: 98 of 100 points are strictly inside.
    Spectrum s(300, 10.0, -400.0);
    for (std::size_t k = 100; k < 200; ++k) {
        s.level_db[k] = -20.0;
    }
    const RfFigures f = s.analyze(settings_for(3000.0, 10.0));
    EXPECT_EQ(f.occupied_low_hz, s.frequency_hz[100]);
    EXPECT_EQ(f.occupied_high_hz, s.frequency_hz[199]);
    EXPECT_NEAR(f.occupied_fraction, 0.98, 1e-12);
    EXPECT_NEAR(f.occupied_power_db, f.total_power_db + 10.0 * std::log10(0.98), 1e-9);
    EXPECT_NEAR(f.total_vs_outside_occupied_db, -10.0 * std::log10(0.02), 1e-9);
}

TEST(RfPowerAnalysis, OccupiedPercentIsClamped) {
    Spectrum s(300, 10.0, -400.0);
    for (std::size_t k = 100; k < 200; ++k) {
        s.level_db[k] = -20.0 + 0.01 * static_cast<double>(k);
    }
    RfSettings settings = settings_for(3000.0, 10.0);
    settings.occupied_percent = 100.0;
    const RfFigures full = s.analyze(settings);
    settings.occupied_percent = 150.0;
    const RfFigures over = s.analyze(settings);
    EXPECT_EQ(over.occupied_bw_hz, full.occupied_bw_hz);
    settings.occupied_percent = 0.0;
    const RfFigures none = s.analyze(settings);
    settings.occupied_percent = -5.0;
    const RfFigures under = s.analyze(settings);
    EXPECT_EQ(under.occupied_bw_hz, none.occupied_bw_hz);
    EXPECT_NE(full.occupied_bw_hz, none.occupied_bw_hz);
}

TEST(RfPowerAnalysis, ChannelWiderThanTheSpanHoldsAllPower) {
    // The lowest point lies at -fs/2, on the edge of a channel fs wide; it
    // still belongs to the channel, so nothing is outside.
    Spectrum s(512, 100.0, -60.0);
    ASSERT_EQ(s.frequency_hz[0], -51200.0 / 2.0);
    RfSettings settings = settings_for(51200.0, 150.0);
    for (const double channel_hz : {51200.0, 1e9, -1e9}) {
        settings.channel_bw_hz = channel_hz;
        const RfFigures f = s.analyze(settings);
        EXPECT_EQ(f.channel_power_db, f.total_power_db) << channel_hz;
        EXPECT_TRUE(std::isinf(f.total_vs_outside_channel_db)) << channel_hz;
    }
    // Just narrower than fs: the point at -fs/2 is outside (the highest point,
    // fs/2 - 100 Hz, is still inside).
    settings.channel_bw_hz = 51199.0;
    const RfFigures narrower = s.analyze(settings);
    EXPECT_NEAR(narrower.channel_power_db, narrower.total_power_db + 10.0 * std::log10(511.0 / 512.0), 1e-9);
}

// A channel narrower than one point, zero wide included, holds the point at
// 0 Hz: the centre point is never subtracted as outside on both sides (which
// left a negative power and a NaN channel power).
TEST(RfPowerAnalysis, ChannelNarrowerThanAPointHoldsTheCentrePoint) {
    const double fs = 1024000.0;
    Spectrum s(1024, 1000.0, -40.0);
    s.level_db[512] = -10.0;  // the point at 0 Hz
    const RfFigures whole = s.analyze(settings_for(fs, 2000.0));
    for (const double channel_hz : {0.0, -0.0, 1.0, 999.0}) {
        RfSettings settings = settings_for(fs, 2000.0);
        settings.channel_bw_hz = channel_hz;
        const RfFigures f = s.analyze(settings);
        // One point of 10^(-10/10) out of the total.
        EXPECT_NEAR(f.channel_power_db, whole.total_power_db + 10.0 * std::log10(0.1 / (1023 * 1e-4 + 0.1)), 1e-9)
            << channel_hz;
        EXPECT_TRUE(std::isfinite(f.total_vs_outside_channel_db)) << channel_hz;
    }
}

TEST(RfPowerAnalysis, SignalEdgeAboveTheNoiseFloor) {
    // Floor at -100 dB with +-1 dB alternation (sigma 1 dB, 5 sigma = 5 dB);
    // the carrier block starts 20 dB above the floor at index 150.
    Spectrum s(400, 100.0, -100.0);
    for (std::size_t k = 0; k < 400; ++k) {
        s.level_db[k] += (k % 2 == 0) ? 1.0 : -1.0;
    }
    for (std::size_t k = 150; k < 250; ++k) {
        s.level_db[k] = -80.0;
    }
    const RfFigures f = s.analyze(settings_for(40000.0, 100.0));
    EXPECT_EQ(f.signal_half_width_hz, -s.frequency_hz[150]);
}

TEST(RfPowerAnalysis, NoiseFloorUsesFifteenPercentOfSmallSpectra) {
    // N = 200: the floor is read from round(0.15 * 200) = 30 points. Points
    // 30..49 stand 60 dB higher; with a 50-point floor they would raise the
    // threshold beyond every point and the edge would stay at the first.
    Spectrum s(200, 100.0, -100.0);
    for (std::size_t k = 30; k < 50; ++k) {
        s.level_db[k] = -40.0;
    }
    s.level_db[100] = -20.0;
    const RfFigures f = s.analyze(settings_for(20000.0, 100.0));
    EXPECT_EQ(f.signal_half_width_hz, -s.frequency_hz[30]);
}

TEST(RfPowerAnalysis, FloorWindowInsideTwoHundredKilohertzAtTheSingleRate) {
    // The I/Q spectrum at 639375 Hz: -60 dB below -200 kHz, -100 dB above,
    // a carrier of +-10 kHz at -20 dB.
    const double fs = 639375.0;
    Spectrum s(4096, fs / 4096.0, -100.0);
    for (std::size_t k = 0; k < 4096; ++k) {
        if (s.frequency_hz[k] <= -200000.0) {
            s.level_db[k] = -60.0;
        } else if (std::fabs(s.frequency_hz[k]) < 10000.0) {
            s.level_db[k] = -20.0;
        }
    }
    // At 639375 Hz the floor is the -100 dB region: the -60 dB shoulder at
    // the lowest point already exceeds it (threshold 0.1 * 80 = 8 dB).
    const RfFigures single = s.analyze(settings_for(fs, 200.0));
    EXPECT_EQ(single.signal_half_width_hz, -s.frequency_hz[0]);
    // At any other rate the floor is the first 50 points (-60 dB): the edge
    // is the carrier's, 10 kHz below 0.
    const RfFigures other = s.analyze(settings_for(fs + 1.0, 200.0));
    EXPECT_NEAR(other.signal_half_width_hz, 10000.0, fs / 4096.0);
}

TEST(RfPowerAnalysis, NoiseFloorWindowCutAtTheLastPointAveragesWhatItHolds) {
    // At 639375 Hz the floor window starts at the first point above -200 kHz.
    // Here only the last 10 of 200 points lie there, so the 30-point window
    // holds 10 points, all at -100 dB: floor -100 dB, no spread, and the
    // -50 dB point 50 is the first above it. Dividing the 10-point sum by 30
    // would put the floor at -33 dB and no point would ever exceed it.
    Spectrum s(200, 1000.0, -100.0);
    for (std::size_t k = 0; k < 200; ++k) {
        s.frequency_hz[k] = -400000.0 + static_cast<double>(k) * 1000.0;  // -400 .. -201 kHz
    }
    for (std::size_t k = 190; k < 200; ++k) {
        s.frequency_hz[k] = -150000.0 + static_cast<double>(k) * 1000.0;  // 40 .. 49 kHz
    }
    s.level_db[50] = -50.0;
    const RfFigures f = s.analyze(settings_for(639375.0, 1000.0));
    EXPECT_EQ(f.signal_half_width_hz, -s.frequency_hz[50]);
}

TEST(RfPowerAnalysis, EmptySpectrumGivesNan) {
    const RfFigures f = rf_power_analysis({}, {}, settings_for(1000.0, 1.0), {});
    EXPECT_TRUE(std::isnan(f.total_power_db));
    EXPECT_TRUE(std::isnan(f.occupied_bw_hz));
}

}  // namespace
}  // namespace fmana
