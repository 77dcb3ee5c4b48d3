// SPDX-License-Identifier: Apache-2.0
// The whole-recording figures of generated captures against what the
// generator put in: peaks, time above 75 kHz, MPX power, pilot, RDS, audio
// levels; the same figures from a wideband capture at another rate; and the
// same figures from any number of threads.
#include "stream_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace fmana::stream {
namespace {

using test::measure;
using test::TempDirTest;
using test::write_capture;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A multiplex of one tone, FM-modulated at 639375 Hz.
std::vector<std::complex<double>> tone_capture(double frequency_hz, double deviation_hz, double phase_rad,
                                               double duration_s) {
    const auto count = static_cast<std::size_t>(duration_s * kIqRate_hz);
    std::vector<double> multiplex(count);
    for (std::size_t n = 0; n < count; ++n) {
        multiplex[n] = deviation_hz * std::sin(kTwoPi * frequency_hz * static_cast<double>(n) / kIqRate_hz + phase_rad);
    }
    return synth::fm_modulate(multiplex, {});
}

using Recording = TempDirTest;

struct PeakCase {
    double frequency_hz;
    double phase_rad;
};

class TruePeak : public TempDirTest, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(TruePeak, ReadsTheToneAmplitudeWhereTheSamplesMissIt) {
    const PeakCase c = GetParam();
    constexpr double kDeviation_hz = 60000.0;
    write_capture(path("tone"), tone_capture(c.frequency_hz, kDeviation_hz, c.phase_rad, 0.3), kIqRate_hz);
    // The channel widened to ±200 kHz: a tone of a quarter of the multiplex
    // rate at this deviation has sidebands of -30 dB at ±160 kHz, which the
    // standard channel would take away (and the peak with them).
    SourceOptions widest;
    widest.channel_bw_hz = kMaxChannelBandwidth_hz;
    const RecordingFigures f = measure(path("tone.sigmf-meta"), widest).figures;
    // The demodulator's decimation filter and the interpolator are flat to
    // about 0.02 % up to 60 kHz; 0.1 % leaves room for both.
    EXPECT_NEAR(f.true_peak_hz, kDeviation_hz, 0.001 * kDeviation_hz);
    EXPECT_GE(f.true_peak_hz, f.sample_peak_hz) << "the samples are among the interpolated points";
    EXPECT_NEAR(f.rms_deviation_hz, kDeviation_hz / std::sqrt(2.0), 0.001 * kDeviation_hz);
    if (c.frequency_hz == kMultiplexRate_hz / 4.0) {
        // A quarter of the multiplex rate at 45°: every sample sits at
        // ±A/√2, 29 % below the peak the true peak finds.
        EXPECT_LT(f.sample_peak_hz, 0.71 * kDeviation_hz);
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, TruePeak,
                         ::testing::Values(PeakCase{1000.0, 0.3}, PeakCase{12800.0, 0.3}, PeakCase{40000.0, 0.0},
                                           PeakCase{kMultiplexRate_hz / 4.0, std::numbers::pi / 4.0}));

TEST_F(Recording, TimeAboveTheLimitAndExceedanceLevelsOfATriangle) {
    // A triangle wave spends equal time at every deviation between -D and
    // D: above L a fraction 1 - L/D of the time. With D = 75 kHz / 0.99 that
    // is 1 % above 75 kHz, 10 % above 0.9 D, 0.1 % above 0.999 D. 200 Hz
    // puts many periods into each block; the demodulator's filters round
    // the corners (harmonics above about 70 kHz are lost), which shortens
    // the time above 75 kHz by far less than the 0.1 % allowed.
    constexpr double kPeak_hz = 75000.0 / 0.99;
    constexpr double kFrequency_hz = 200.0;
    const auto count = static_cast<std::size_t>(1.0 * kIqRate_hz);
    std::vector<double> multiplex(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double cycle = std::fmod(kFrequency_hz * static_cast<double>(n) / kIqRate_hz, 1.0);
        multiplex[n] = kPeak_hz * (cycle < 0.5 ? 4.0 * cycle - 1.0 : 3.0 - 4.0 * cycle);
    }
    write_capture(path("triangle"), synth::fm_modulate(multiplex, {}), kIqRate_hz);
    const RecordingFigures f = measure(path("triangle.sigmf-meta")).figures;
    EXPECT_NEAR(f.percent_above_75khz, 1.0, 0.1);
    // The levels come from 100 Hz histogram bins, with the counts spread
    // evenly within a bin: exact for a uniform distribution, so the
    // corners' rounding is what is left (a few tens of Hz at 0.1 %).
    EXPECT_NEAR(f.exceeded_1_percent_hz, 75000.0, 100.0);
    EXPECT_NEAR(f.exceeded_10_percent_hz, 0.9 * kPeak_hz, 100.0);
    EXPECT_NEAR(f.exceeded_0_1_percent_hz, 0.999 * kPeak_hz, 100.0);
}

TEST_F(Recording, MpxPowerOfAKnownMultiplex) {
    // Two tones of 26870 and 10000 Hz: power (26870² + 10000²) / 2 Hz²,
    // re 19000² / 2 for BS.412. Two seconds instead of the 60 s of one
    // integration: the power of a steady signal does not depend on how long
    // it is integrated, and the window is reported with its length.
    const auto count = static_cast<std::size_t>(2.0 * kIqRate_hz);
    std::vector<double> multiplex(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / kIqRate_hz;
        multiplex[n] = 26870.0 * std::sin(kTwoPi * 1000.0 * t) + 10000.0 * std::sin(kTwoPi * 5300.0 * t + 1.0);
    }
    write_capture(path("mpx"), synth::fm_modulate(multiplex, {}), kIqRate_hz);
    const RecordingFigures f = measure(path("mpx.sigmf-meta")).figures;
    const double expected_dbr = 10.0 * std::log10((26870.0 * 26870.0 + 10000.0 * 10000.0) / (19000.0 * 19000.0));
    ASSERT_EQ(f.mpx_power.size(), 1U);
    EXPECT_NEAR(f.mpx_power[0].power_dbr, expected_dbr, 0.1);
    EXPECT_EQ(f.mpx_power_max_dbr, f.mpx_power[0].power_dbr);
    EXPECT_NEAR(f.mpx_power[0].duration_s, 2.0, 0.01);
}

TEST_F(Recording, PilotRdsAndChannelsOfTheStandardStereoCapture) {
    synth::MultiplexSettings settings = synth::default_multiplex_settings();
    settings.pilot.frequency_offset_hz = 1.5;
    settings.rds.phase_rad = 0.3;
    const synth::Capture capture = synth::generate_capture(settings, {}, 1.0);
    write_capture(path("st"), capture.iq, kIqRate_hz);
    const RecordingReport report = measure(path("st.sigmf-meta"));
    const RecordingFigures& f = report.figures;
    EXPECT_EQ(f.stereo_percent, 100.0);
    EXPECT_EQ(f.rds_percent, 100.0);
    // The pilot is one steady line: 0.1 % covers the demodulator's ripple at 19 kHz.
    EXPECT_NEAR(f.pilot_deviation_hz, capture.truth.pilot_deviation_hz, 0.001 * capture.truth.pilot_deviation_hz);
    EXPECT_NEAR(f.pilot_injection_percent, 9.0, 0.01);
    // A line fitted through 16 phases over 0.1 s reads 0.01 Hz easily.
    EXPECT_NEAR(f.pilot_frequency_error_hz, 1.5, 0.02);
    EXPECT_NEAR(f.pilot_rds_phase_deg, 0.3 * 180.0 / std::numbers::pi, 1.0);
    // The largest RDS value in each 0.1 s block: the data's largest
    // pattern, give or take what the ±2.4 kHz filter lets through of the
    // stereo subcarrier's top.
    EXPECT_NEAR(f.rds_deviation_hz, capture.truth.rds_deviation_hz, 0.03 * capture.truth.rds_deviation_hz);
    // The 1 kHz tone is in the left channel alone. Its level re a 75 kHz
    // sine, within 0.1 dB (the 15 kHz filter's ripple is 0.05 dB); the right
    // channel holds the decoder's crosstalk only, 40 dB down at least.
    double tone_hz = 0.0;
    for (const synth::ToneTruth& tone : capture.truth.tones) {
        tone_hz += tone.deviation_hz;
    }
    for (const BlockFigures& block : report.blocks) {
        if (block.index == 0 || block.duration_s < 0.1) {
            continue;  // the first block holds the demodulator's start
        }
        EXPECT_NEAR(block.left_level_db, 20.0 * std::log10(tone_hz / 75000.0), 0.1) << "block " << block.index;
        EXPECT_LT(block.right_level_db, block.left_level_db - 40.0) << "block " << block.index;
    }
}

TEST_F(Recording, MonoCaptureHasNoPilotButItsRds) {
    synth::MultiplexSettings settings = synth::default_multiplex_settings();
    settings.stereo = false;
    const synth::Capture capture = synth::generate_capture(settings, {}, 0.5);
    write_capture(path("mono"), capture.iq, kIqRate_hz);
    const RecordingReport report = measure(path("mono.sigmf-meta"));
    EXPECT_EQ(report.figures.stereo_percent, 0.0);
    EXPECT_EQ(report.figures.rds_percent, 100.0);
    EXPECT_EQ(report.figures.pilot_deviation_hz, 0.0);
    for (const BlockFigures& block : report.blocks) {
        EXPECT_EQ(block.left_level_db, -1000.0) << "no stereo decoding without a pilot";
    }
}

// A station 300 kHz above the centre of a 2.4 MHz cu8 capture gives the
// figures of the same multiplex captured at 639375 Hz.
TEST_F(Recording, WidebandCaptureGivesTheFiguresOfTheDirectOne) {
    // The same tone in both channels: the generator integrates the
    // multiplex sample by sample at each rate, while demodulating at
    // 639375 Hz measures the mean frequency over a sample, which reads a
    // line at f low by sinc(f / 639375) (0.15 % at 19 kHz, 0.6 % at
    // 38 kHz) in a capture made at 2.4 MHz, but not in one made at
    // 639375 Hz. Without a stereo subcarrier the deviation differs by
    // far less than 0.1 %. A fixed audio deviation makes the multiplex
    // independent of the rate (scaling to a peak would depend on where the
    // samples fall). Two seconds keep the sanitiser build quick: the
    // figures of a steady signal do not change with its length.
    synth::MultiplexSettings settings = synth::default_multiplex_settings();
    settings.right = settings.left;
    settings.audio_deviation_hz = 60000.0;
    const synth::Capture direct = synth::generate_capture(settings, {}, 2.0);
    write_capture(path("direct"), direct.iq, kIqRate_hz);
    synth::FmModulatorSettings wide_modulator;
    wide_modulator.rate_hz = 2.4e6;
    wide_modulator.carrier_offset_hz = 300e3;
    const synth::Capture wide = synth::generate_capture(settings, wide_modulator, 2.0);
    io::IqCapture wide_file;
    wide_file.rate_hz = 2.4e6;
    wide_file.center_frequency_hz = 100e6;
    wide_file.samples = wide.iq;
    io::write_sigmf(path("wide"), wide_file, io::SampleType::cu8);

    const RecordingFigures a = measure(path("direct.sigmf-meta")).figures;
    const RecordingFigures b = measure(path("wide.sigmf-meta"), {{}, {}, 100.3e6, {}}).figures;
    EXPECT_NEAR(b.rms_deviation_hz, a.rms_deviation_hz, 0.001 * a.rms_deviation_hz);
    // Not the sample peak: where the samples fall differs between the two
    // (that is what the true peak is for).
    EXPECT_NEAR(b.true_peak_hz, a.true_peak_hz, 0.001 * a.true_peak_hz);
    EXPECT_NEAR(20.0 * std::log10(b.pilot_deviation_hz / a.pilot_deviation_hz), 0.0, 0.1);
    EXPECT_NEAR(b.pilot_frequency_error_hz, a.pilot_frequency_error_hz, 0.01);
    EXPECT_EQ(b.stereo_percent, 100.0);
    EXPECT_EQ(b.rds_percent, 100.0);
    EXPECT_NEAR(b.mpx_power_max_dbr, a.mpx_power_max_dbr, 0.1);
    EXPECT_NEAR(b.duration_s, a.duration_s, 0.001);
}

TEST_F(Recording, ANeighbourTwentyDbStrongerIsFilteredAway) {
    // An SDR capture at 2.4 MHz (cu8) of the station 300 kHz above the
    // centre and a neighbour 200 kHz above it, 20 dB stronger, with a
    // programme and a PI of its own. Measured by its frequency, the station
    // gives its own figures, as it does alone: the neighbour neither
    // captures the demodulator nor the RDS decoder, and its power is
    // reported as outside the channel.
    constexpr double kDuration_s = 1.0;
    synth::MultiplexSettings station = synth::default_multiplex_settings();
    synth::MultiplexSettings neighbour = synth::default_multiplex_settings();
    neighbour.left.tones = {{.frequency_hz = 400.0, .amplitude = 1.0, .phase_rad = 0.0}};
    neighbour.right = neighbour.left;
    neighbour.rds.program.pi = 0xD00D;
    neighbour.rds.program.ps = "OTHER   ";
    synth::FmModulatorSettings modulator;
    modulator.rate_hz = 2.4e6;
    modulator.carrier_offset_hz = 300e3;
    modulator.amplitude = 0.045;
    const synth::Capture alone = synth::generate_capture(station, modulator, kDuration_s);
    modulator.carrier_offset_hz = 500e3;
    modulator.amplitude = 0.45;
    modulator.initial_phase_rad = 1.0;
    const synth::Capture strong = synth::generate_capture(neighbour, modulator, kDuration_s);
    io::IqCapture file;
    file.rate_hz = 2.4e6;
    file.center_frequency_hz = 100e6;
    file.samples = alone.iq;
    io::write_sigmf(path("alone"), file, io::SampleType::cu8);
    for (std::size_t n = 0; n < file.samples.size(); ++n) {
        file.samples[n] += strong.iq[n];
    }
    io::write_sigmf(path("both"), file, io::SampleType::cu8);

    SourceOptions tuned;
    tuned.station_hz = 100.3e6;
    const RecordingFigures a = measure(path("alone.sigmf-meta"), tuned).figures;
    const RecordingFigures b = measure(path("both.sigmf-meta"), tuned).figures;
    ASSERT_TRUE(a.rds_pi.has_value());
    EXPECT_EQ(*a.rds_pi, 0xC0DE);
    ASSERT_TRUE(b.rds_pi.has_value());
    EXPECT_EQ(*b.rds_pi, 0xC0DE) << "the neighbour's PI is " << 0xD00D;
    EXPECT_GE(static_cast<double>(b.rds_blocks_received), 0.9 * static_cast<double>(a.rds_blocks_received));
    // The deviation's distribution and the pilot as the station's alone,
    // but for what the narrower channel takes of the station's outer
    // sidebands (without a channel filter the neighbour's 400 Hz would make
    // them tens of percent higher); the neighbour's 20 dB show as the power
    // outside the channel.
    EXPECT_NEAR(b.rms_deviation_hz, a.rms_deviation_hz, 0.02 * a.rms_deviation_hz);
    EXPECT_NEAR(b.exceeded_10_percent_hz, a.exceeded_10_percent_hz, 0.03 * a.exceeded_10_percent_hz);
    EXPECT_NEAR(b.pilot_deviation_hz, a.pilot_deviation_hz, 0.04 * a.pilot_deviation_hz);
    EXPECT_NEAR(b.channel_power_db, a.channel_power_db, 0.5);
    EXPECT_NEAR(b.adjacent_power_db, 20.0, 1.0);
    EXPECT_LT(a.adjacent_power_db, -20.0);
}

// Every figure of a block, bit for bit, as text.
std::string bits(const BlockFigures& b) {
    char text[640];
    std::snprintf(text, sizeof text, "%llu %a %a %a %a %a %a %a %a %d %d %a %a %d %a %a %a %a %llu %llu %a",
                  static_cast<unsigned long long>(b.index), b.start_s, b.duration_s, b.carrier_offset_hz,
                  b.peak_positive_hz, b.peak_negative_hz, b.true_peak_hz, b.rms_deviation_hz, b.channel_power_db,
                  b.subcarriers_measured ? 1 : 0, b.pilot_present ? 1 : 0, b.pilot_deviation_hz, b.pilot_offset_hz,
                  b.rds_present ? 1 : 0, b.rds_deviation_hz, b.pilot_rds_phase_deg, b.left_level_db, b.right_level_db,
                  static_cast<unsigned long long>(b.rds_blocks_sent),
                  static_cast<unsigned long long>(b.rds_blocks_received), b.rds_block_error_rate);
    return text;
}

TEST_F(Recording, BlocksHandedOutAreNotKept) {
    // The per-block series given to the caller block by block instead of
    // kept: the same figures, in order, and none held in the report; a
    // thread count beyond the bound is refused before any work.
    const std::vector<std::complex<double>> iq = tone_capture(1000.0, 50000.0, 0.0, 0.4);
    write_capture(path("st.sigmf-meta"), iq, kIqRate_hz);
    const RecordingReport kept = measure(path("st.sigmf-meta"));
    MultiplexBlockSource source(path("st.sigmf-meta"), {});
    AnalysisOptions options;
    options.keep_blocks = false;
    std::vector<BlockFigures> handed;
    options.block = [&handed](const BlockFigures& block) { handed.push_back(block); };
    const RecordingReport streamed = analyze_recording(source, options);
    EXPECT_TRUE(streamed.blocks.empty());
    ASSERT_EQ(handed.size(), kept.blocks.size());
    for (std::size_t k = 0; k < handed.size(); ++k) {
        EXPECT_EQ(handed[k].index, kept.blocks[k].index);
        EXPECT_EQ(handed[k].rms_deviation_hz, kept.blocks[k].rms_deviation_hz);
        EXPECT_EQ(handed[k].rds_blocks_sent, kept.blocks[k].rds_blocks_sent);
    }
    EXPECT_EQ(streamed.figures.true_peak_hz, kept.figures.true_peak_hz);
    options.threads = max_analysis_threads() + 1;
    EXPECT_THROW((void)analyze_recording(source, options), std::invalid_argument);
}

TEST_F(Recording, ThreadsChangeNothing) {
    const synth::Capture capture = synth::generate_capture(synth::default_multiplex_settings(), {}, 1.0);
    write_capture(path("st"), capture.iq, kIqRate_hz);
    const RecordingReport one = measure(path("st.sigmf-meta"), {}, 1);
    for (const unsigned threads : {2U, 3U}) {
        const RecordingReport many = measure(path("st.sigmf-meta"), {}, threads);
        ASSERT_EQ(many.blocks.size(), one.blocks.size());
        for (std::size_t k = 0; k < one.blocks.size(); ++k) {
            EXPECT_EQ(bits(many.blocks[k]), bits(one.blocks[k])) << threads << " threads, block " << k;
        }
        const RecordingFigures& a = one.figures;
        const RecordingFigures& b = many.figures;
        EXPECT_EQ(std::memcmp(&a.sample_peak_hz, &b.sample_peak_hz, sizeof(double)), 0);
        EXPECT_EQ(b.histogram, a.histogram);
        EXPECT_EQ(b.rms_deviation_hz, a.rms_deviation_hz);
        EXPECT_EQ(b.percent_above_75khz, a.percent_above_75khz);
        EXPECT_EQ(b.exceeded_1_percent_hz, a.exceeded_1_percent_hz);
        EXPECT_EQ(b.mpx_power_max_dbr, a.mpx_power_max_dbr);
        EXPECT_EQ(b.pilot_deviation_hz, a.pilot_deviation_hz);
        EXPECT_EQ(b.pilot_rds_phase_deg, a.pilot_rds_phase_deg);
        EXPECT_EQ(b.rds_blocks_sent, a.rds_blocks_sent);
        EXPECT_EQ(b.rds_blocks_received, a.rds_blocks_received);
        EXPECT_EQ(std::memcmp(&a.rds_block_error_rate, &b.rds_block_error_rate, sizeof(double)), 0);
        EXPECT_EQ(b.rds_pi, a.rds_pi);
        EXPECT_EQ(b.rds_ps, a.rds_ps);
    }
    // The figures compared are there to compare: the generated RDS was decoded.
    EXPECT_GT(one.figures.rds_blocks_received, 0U);
}

}  // namespace
}  // namespace fmana::stream
