// SPDX-License-Identifier: Apache-2.0
// Gathering the whole recording's figures from block results: exceedance
// levels from a histogram of known shape, 60 s power windows split across
// blocks, averages over the blocks that have a pilot or RDS.
#include "stream/recording_figures.hpp"
#include "stream/block_analyzer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace fmana::stream {
namespace {

TEST(ExceededLevel, UniformDistributionGivesItsQuantiles) {
    // One count per 100 Hz bin from 0 to 100 kHz: deviation uniform over
    // 0..100 kHz, so the level exceeded a fraction p of the time is (1 - p) 100 kHz,
    // exactly, as the counts spread evenly within their bins.
    std::array<std::uint64_t, kHistogramBins> histogram{};
    for (std::size_t b = 0; b < 1000; ++b) {
        histogram[b] = 1;
    }
    EXPECT_NEAR(exceeded_level_hz(histogram, 0.1), 90000.0, 1e-6);
    EXPECT_NEAR(exceeded_level_hz(histogram, 0.01), 99000.0, 1e-6);
    EXPECT_NEAR(exceeded_level_hz(histogram, 0.001), 99900.0, 1e-6);
    EXPECT_NEAR(exceeded_level_hz(histogram, 0.0), 100000.0, 1e-6);
}

TEST(ExceededLevel, EmptyAndSingleBin) {
    std::array<std::uint64_t, kHistogramBins> histogram{};
    EXPECT_EQ(exceeded_level_hz(histogram, 0.01), 0.0);
    histogram[750] = 1000;  // all between 75.0 and 75.1 kHz
    EXPECT_NEAR(exceeded_level_hz(histogram, 0.5), 75050.0, 1e-6);
}

BlockFigures block_at(double start_s, double duration_s) {
    BlockFigures block;
    block.start_s = start_s;
    block.duration_s = duration_s;
    block.channel_power_db = -6.0;
    block.subcarriers_measured = true;
    return block;
}

TEST(RecordingAccumulator, PowerWindowsFollowTheSampleCountsNotTheBlocks) {
    RecordingAccumulator accumulator;
    // A block of 1000 samples at 1 kHz² power that straddles the 60 s
    // boundary: 400 in window 0, 600 in window 1; then 1000 at 4 kHz² in window 1.
    BlockTotals first;
    first.windows[0] = {0, 400.0 * 1e6, 400};
    first.windows[1] = {1, 600.0 * 1e6, 600};
    first.window_count = 2;
    BlockTotals second;
    second.windows[0] = {1, 1000.0 * 16e6, 1000};
    second.window_count = 1;
    accumulator.add(block_at(59.99, 1000.0 / kMultiplexRate_hz), first);
    accumulator.add(block_at(60.0, 1000.0 / kMultiplexRate_hz), second);
    const RecordingFigures f = accumulator.finish();
    ASSERT_EQ(f.mpx_power.size(), 2U);
    const double reference = 19000.0 * 19000.0 / 2.0;
    EXPECT_NEAR(f.mpx_power[0].power_dbr, 10.0 * std::log10(1e6 / reference), 1e-9);
    EXPECT_NEAR(f.mpx_power[1].power_dbr, 10.0 * std::log10((600.0 * 1e6 + 1000.0 * 16e6) / 1600.0 / reference), 1e-9);
    EXPECT_EQ(f.mpx_power[1].start_s, 60.0);
    EXPECT_NEAR(f.mpx_power[1].duration_s, 1600.0 / kMultiplexRate_hz, 1e-12);
    EXPECT_EQ(f.mpx_power_max_dbr, f.mpx_power[1].power_dbr);
    EXPECT_NEAR(f.rms_deviation_hz, std::sqrt((400.0 * 1e6 + 600.0 * 1e6 + 1000.0 * 16e6) / 2000.0), 1e-6);
}

TEST(RecordingAccumulator, PilotAndRdsAverageOverTheBlocksThatHaveThem) {
    RecordingAccumulator accumulator;
    const BlockTotals totals;
    BlockFigures a = block_at(0.0, 0.1);
    a.pilot_present = true;
    a.pilot_deviation_hz = 6000.0;
    a.pilot_offset_hz = 1.0;
    a.rds_present = true;
    a.rds_deviation_hz = 2000.0;
    a.pilot_rds_phase_deg = 89.0;
    BlockFigures b = a;
    b.start_s = 0.1;
    b.pilot_deviation_hz = 8000.0;
    b.pilot_offset_hz = 2.0;
    b.pilot_rds_phase_deg = -89.0;          // 2° from the first across the ±90° seam
    BlockFigures c = block_at(0.2, 0.1);    // neither
    c.pilot_deviation_hz = 100.0;           // noise, not counted
    BlockFigures d = block_at(0.3, 0.001);  // too short to look for them: not counted at all
    d.subcarriers_measured = false;
    for (const BlockFigures& block : {a, b, c, d}) {
        accumulator.add(block, totals);
    }
    const RecordingFigures f = accumulator.finish();
    EXPECT_EQ(f.blocks, 4U);
    EXPECT_NEAR(f.stereo_percent, 200.0 / 3.0, 1e-9);
    EXPECT_NEAR(f.pilot_deviation_hz, 7000.0, 1e-9);
    EXPECT_NEAR(f.pilot_injection_percent, 7000.0 / 750.0, 1e-9);
    EXPECT_NEAR(f.pilot_frequency_error_hz, 1.5, 1e-12);
    EXPECT_NEAR(f.rds_deviation_hz, 2000.0, 1e-9);
    // The phase is known modulo 180°: 89° and -89° average to ±90°, not 0°.
    EXPECT_NEAR(std::abs(f.pilot_rds_phase_deg), 90.0, 1e-9);
    EXPECT_NEAR(f.channel_power_db, -6.0, 1e-9);
}

}  // namespace
}  // namespace fmana::stream
