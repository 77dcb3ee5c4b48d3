// SPDX-License-Identifier: Apache-2.0
// The RDS block error rate of the whole-recording analysis on generated
// captures: none on a clean signal once the decoder has synchronised, null
// without RDS, and the blocks of a noise burst lost where it lies.
#include "stream/rds_tracker.hpp"
#include "stream_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace fmana::stream {
namespace {

using test::measure;
using test::write_capture;

using RdsErrorRate = test::TempDirTest;

// RDS blocks a second: 1187.5 bit/s over 26 bits a block.
constexpr double kRdsBlocksPerSecond = 1187.5 / 26.0;

TEST(RdsBlockErrorRate, FromTheCounts) {
    struct Case {
        std::uint64_t sent;
        std::uint64_t received;
        bool synchronised;
        double rate;  // NaN: none
    };
    const double none = std::nan("");
    const Case cases[] = {
        {5, 5, true, 0.0},   {5, 4, true, 0.2},
        {4, 0, true, 1.0},   {4, 9, true, 0.0},  // a group decoded at acquisition brings blocks sent before
        {0, 0, true, none},                      // nothing sent (a short last block)
        {5, 0, false, none},                     // never synchronised: no RDS
    };
    for (const Case& c : cases) {
        const double rate = rds_block_error_rate(c.sent, c.received, c.synchronised);
        if (std::isnan(c.rate)) {
            EXPECT_TRUE(std::isnan(rate)) << c.sent << " " << c.received;
        } else {
            EXPECT_DOUBLE_EQ(rate, c.rate) << c.sent << " " << c.received;
        }
    }
}

TEST_F(RdsErrorRate, NoneOnACleanSignalAfterTheFirstSecond) {
    synth::MultiplexSettings settings = synth::default_multiplex_settings();
    synth::FmModulatorSettings modulator;
    modulator.carrier_to_noise_db = 40.0;  // in 200 kHz: far above the RDS threshold (about 15 dB)
    modulator.seed = 16;
    constexpr double kDuration_s = 2.5;
    const synth::Capture capture = synth::generate_capture(settings, modulator, kDuration_s);
    write_capture(path("clean"), capture.iq, kIqRate_hz);
    const RecordingReport report = measure(path("clean.sigmf-meta"));

    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    for (const BlockFigures& b : report.blocks) {
        if (b.start_s < 1.0 || b.rds_blocks_sent == 0) {
            continue;  // the loops settle and the grid is set within the first second
        }
        sent += b.rds_blocks_sent;
        received += b.rds_blocks_received;
        // At 40 dB C/N the bit error probability is far below 1e-6 and the
        // decoder loses no block of a steady signal: each full block counts
        // its 4 or 5 RDS blocks (4.7 in 0.1025 s), all received.
        EXPECT_EQ(b.rds_block_error_rate, 0.0) << "block at " << b.start_s << " s";
        if (b.duration_s > 0.1) {  // 0.1025 s but the last
            EXPECT_GE(b.rds_blocks_sent, 4U);
            EXPECT_LE(b.rds_blocks_sent, 5U);
        }
    }
    EXPECT_EQ(received, sent);
    const RecordingFigures& f = report.figures;
    // Bits are decoded from the first symbol on, less the front end's and
    // the matched filter's delay (a few ms): within two blocks of the duration's count.
    EXPECT_NEAR(static_cast<double>(f.rds_blocks_sent), kDuration_s * kRdsBlocksPerSecond, 2.0);
    // The whole recording includes the acquisition, where at most the group
    // before it (4 blocks) is lost.
    EXPECT_LE(f.rds_block_error_rate, 4.0 / static_cast<double>(f.rds_blocks_sent));
    ASSERT_TRUE(f.rds_pi.has_value());
    EXPECT_EQ(*f.rds_pi, settings.rds.program.pi);
    ASSERT_TRUE(f.rds_ps.has_value());
    EXPECT_EQ(std::string(f.rds_ps->begin(), f.rds_ps->end()), settings.rds.program.ps);
}

TEST_F(RdsErrorRate, NullWithoutRds) {
    synth::MultiplexSettings settings = synth::default_multiplex_settings();
    settings.rds.enabled = false;
    const synth::Capture capture = synth::generate_capture(settings, {}, 1.5);
    write_capture(path("plain"), capture.iq, kIqRate_hz);
    const RecordingReport report = measure(path("plain.sigmf-meta"));
    ASSERT_FALSE(report.blocks.empty());
    for (const BlockFigures& b : report.blocks) {
        EXPECT_TRUE(std::isnan(b.rds_block_error_rate)) << "block at " << b.start_s << " s";
        EXPECT_EQ(b.rds_blocks_received, 0U);
    }
    EXPECT_TRUE(std::isnan(report.figures.rds_block_error_rate));
    EXPECT_EQ(report.figures.rds_blocks_received, 0U);
    EXPECT_FALSE(report.figures.rds_pi.has_value());
    EXPECT_FALSE(report.figures.rds_ps.has_value());
}

TEST_F(RdsErrorRate, ANoiseBurstShowsInTheBlocksItCovers) {
    constexpr double kBurstStart_s = 1.0;
    constexpr double kBurstEnd_s = 2.0;
    constexpr double kDuration_s = 3.2;
    synth::Capture capture = synth::generate_capture(synth::default_multiplex_settings(), {}, kDuration_s);
    // One second of noise 10 dB above the carrier (amplitude 0.5): the
    // discriminator gives nothing but noise there.
    std::mt19937_64 random(20261215);
    std::normal_distribution<double> normal(0.0, 1.0);
    const auto from = static_cast<std::size_t>(kBurstStart_s * kIqRate_hz);
    const auto to = static_cast<std::size_t>(kBurstEnd_s * kIqRate_hz);
    for (std::size_t n = from; n < to; ++n) {
        capture.iq[n] = std::complex<double>(normal(random), normal(random)) * 1.1;
    }
    write_capture(path("burst"), capture.iq, kIqRate_hz);
    const RecordingReport report = measure(path("burst.sigmf-meta"), {}, 2);

    int inside = 0;
    int clean = 0;
    for (const BlockFigures& b : report.blocks) {
        const double end_s = b.start_s + b.duration_s;
        // The decoder's figures trail the block by its filters' delay (a
        // few ms; 20 ms is more than enough), and after the burst it needs
        // up to three RDS blocks to set its grid again and its loops a few
        // more to settle: 0.3 s.
        if (b.start_s > kBurstStart_s + 0.02 && end_s < kBurstEnd_s) {
            ++inside;
            // Noise may pass a block's check by chance (1 in 1024 for a
            // 10-bit syndrome, fewer with the decoder's checks); 0.75 leaves room for one such.
            EXPECT_GE(b.rds_block_error_rate, 0.75) << "block at " << b.start_s << " s, in the burst";
        } else if ((b.start_s >= 0.5 && end_s < kBurstStart_s) ||
                   (b.start_s > kBurstEnd_s + 0.3 && b.rds_blocks_sent > 0)) {
            ++clean;
            EXPECT_EQ(b.rds_block_error_rate, 0.0) << "block at " << b.start_s << " s, outside the burst";
        }
    }
    EXPECT_GE(inside, 8);  // 0.1 s blocks
    EXPECT_GE(clean, 10);
    // The recording loses about the burst's share of its blocks.
    EXPECT_NEAR(report.figures.rds_block_error_rate, (kBurstEnd_s - kBurstStart_s) / kDuration_s, 0.08);
}

}  // namespace
// A programme switch shifts the RDS bit grid: the second half of the
// recording is another capture started 1000 samples (1.86 bits) into its
// signal. Once the decoder has found the new grid every block sent is
// counted where it is received, so a steady clean signal shows no error
// in any block, whatever the new grid's phase against the bits counted
// before.
TEST_F(RdsErrorRate, NoneAfterTheBitGridShifts) {
    constexpr double kSwitch_s = 1.2;
    synth::FmModulatorSettings modulator;
    modulator.carrier_to_noise_db = 40.0;
    modulator.seed = 17;
    const synth::Capture first = synth::generate_capture(synth::default_multiplex_settings(), modulator, kSwitch_s);
    modulator.seed = 18;
    const synth::Capture second = synth::generate_capture(synth::default_multiplex_settings(), modulator, 2.2);
    std::vector<std::complex<double>> iq = first.iq;
    iq.insert(iq.end(), second.iq.begin() + 1000, second.iq.end());
    write_capture(path("switch"), iq, kIqRate_hz);
    const RecordingReport report = measure(path("switch.sigmf-meta"));

    int after = 0;
    for (const BlockFigures& b : report.blocks) {
        // The grid is lost at the switch and found again within a group or two.
        if (b.start_s > kSwitch_s + 0.5 && b.rds_blocks_sent > 0) {
            ++after;
            EXPECT_EQ(b.rds_block_error_rate, 0.0) << "block at " << b.start_s << " s";
            EXPECT_EQ(b.rds_blocks_received, b.rds_blocks_sent) << "block at " << b.start_s << " s";
        }
    }
    EXPECT_GE(after, 10);
}

}  // namespace fmana::stream
