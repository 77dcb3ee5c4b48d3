// SPDX-License-Identifier: Apache-2.0
// Engine operation 's' on stereo multiplex signals from the generator: the
// sum and difference signals, the left/right separation, the pilot's level,
// frequency offset and phase, and the stereo decision. The multiplex goes in
// directly at the demodulator's output rates, and end to end through an FM
// capture demodulated by operation 'd'.
#include "demod/stereo_fixture.hpp"

#include <cmath>
#include <numbers>

namespace fmana::test {
namespace {

using synth::MultiplexSettings;

constexpr double kPi = std::numbers::pi;

// Left-only 1 kHz tone at 30 kHz audio deviation: A = B = 15 kHz peak.
MultiplexSettings left_tone_spec(double pilot_offset_hz = 0.0, double pilot_phase_rad = 1.0) {
    MultiplexSettings spec = tone_spec(1.0, 0.0);
    spec.pilot.frequency_offset_hz = pilot_offset_hz;
    spec.pilot.phase_rad = pilot_phase_rad;
    return spec;
}

struct RateCase {
    double rate_hz;
    std::size_t count;
};

class StereoRates : public StereoTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(StereoRates, LeftToneDecodesWithSeparationAndThePilotsLevel) {
    const RateCase& c = GetParam();
    load_multiplex(left_tone_spec(), c.rate_hz, c.count);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().rate_hz, 42625.0);
    EXPECT_EQ(result().stereo.stereo_flag, 1.0);

    // The audio low-pass is flat within 0.0045 dB (0.05 %) at 1 kHz and is
    // the same for both signals; the difference signal's gain also depends on
    // the carrier's phase: an error e costs 1 - cos(2e), 2e-4 for 0.01 rad.
    // Separation: a gain error g leaves g/2 of the left level in the right
    // channel, below -60 dB for g < 0.2 % (the broadcast target is 40 dB).
    const Channels ch = channels();
    EXPECT_NEAR(ch.sum.amplitude, kToneHalf_hz, 0.001 * kToneHalf_hz);
    EXPECT_NEAR(ch.difference.amplitude, kToneHalf_hz, 0.001 * kToneHalf_hz);
    EXPECT_NEAR(ch.left.amplitude, 2.0 * kToneHalf_hz, 0.001 * 2.0 * kToneHalf_hz);
    EXPECT_LT(level_db(ch.right.amplitude / ch.left.amplitude), -60.0) << "separation";
    // Left only: A and B in phase.
    EXPECT_NEAR(angle_difference(ch.sum.phase_rad, ch.difference.phase_rad), 0.0, 0.01);

    // A 6750 Hz pilot has a phasor power of 6750^2/4: 70.57 dB. The pilot
    // filter is flat within 0.001 dB where the phasor lies.
    EXPECT_NEAR(result().stereo.pilot_level_db, 20.0 * std::log10(kPilot_hz / 2.0), 0.01);
    EXPECT_NEAR(2.0 * std::sqrt(std::pow(10.0, result().stereo.pilot_level_db / 10.0)), kPilot_hz, 0.001 * kPilot_hz);
    EXPECT_NEAR(result().stereo.pilot_offset_hz, 0.0, 0.05);
}

// 213125 Hz decimates by 5: 6000 samples give floor(5300 / 5) = 1060.
INSTANTIATE_TEST_SUITE_P(Rates, StereoRates,
                         ::testing::Values(RateCase{127875.0, 6000}, RateCase{213125.0, 6000},
                                           RateCase{127875.0, 32768}),
                         [](const auto& case_info) {
                             return std::to_string(static_cast<int>(case_info.param.rate_hz)) + "_" +
                                    std::to_string(case_info.param.count);
                         });

TEST_F(StereoTest, CountsFollowTheDecimation) {
    load_multiplex(left_tone_spec(), 213125.0, 6000);
    run_stereo();
    EXPECT_EQ(result().count, 1060.0);
    load_multiplex(left_tone_spec(), 127875.0, 3000);
    run_stereo();
    EXPECT_EQ(result().count, 766.0);  // floor(2300 / 3)
}

struct PilotCase {
    double offset_hz;
    double phase_rad;  // psi of the pilot sin(2 pi f t + psi)
};

class PilotTrack : public StereoTest, public ::testing::WithParamInterface<PilotCase> {};

// For a pilot sin(wt + psi) the phase found is pi/2 - psi modulo pi; the
// offset is the pilot frequency minus 19 kHz. The difference channel then
// decodes at full level, also when the phasor crosses the arctangent's
// branch cut (a moving phase) or sits on it (psi = 0 or pi: phase pi/2).
TEST_P(PilotTrack, FindsOffsetAndPhase) {
    const PilotCase& c = GetParam();
    load_multiplex(left_tone_spec(c.offset_hz, c.phase_rad), 127875.0, 6000);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().stereo.stereo_flag, 1.0);
    // The line fit over 2000 clean samples finds the slope to a few mHz.
    EXPECT_NEAR(result().stereo.pilot_offset_hz, c.offset_hz, 0.05);
    // The phase is the carrier's at the first sample: the filter-delay
    // correction leaves at most 2 pi offset (2 samples) / fs, 0.01 rad at 100 Hz.
    const double expected = kPi / 2.0 - c.phase_rad;
    EXPECT_NEAR(angle_difference(2.0 * result().stereo.pilot_phase_rad, 2.0 * expected) / 2.0, 0.0, 0.01);
    const Channels ch = channels();
    EXPECT_NEAR(ch.difference.amplitude, kToneHalf_hz, 0.002 * kToneHalf_hz);
    EXPECT_LT(level_db(ch.right.amplitude / ch.left.amplitude), -60.0);
}

INSTANTIATE_TEST_SUITE_P(Pilots, PilotTrack,
                         ::testing::Values(PilotCase{0.0, 1.0}, PilotCase{5.0, 1.0}, PilotCase{40.0, 2.5},
                                           PilotCase{-40.0, -0.7}, PilotCase{0.0, 0.0}, PilotCase{0.0, kPi},
                                           PilotCase{100.0, 0.3}, PilotCase{-250.0, 1.2}));

TEST_F(StereoTest, RightOnlyGivesTheNegativeDifference) {
    load_multiplex(tone_spec(0.0, 1.0), 127875.0, 6000);
    run_stereo();
    const Channels ch = channels();
    EXPECT_NEAR(ch.difference.amplitude, ch.sum.amplitude, 0.001 * ch.sum.amplitude);
    EXPECT_NEAR(std::fabs(angle_difference(ch.sum.phase_rad, ch.difference.phase_rad)), kPi, 0.01);
    EXPECT_LT(level_db(ch.left.amplitude / ch.right.amplitude), -60.0);
}

TEST_F(StereoTest, QuadratureCarrierModeCancelsTheDifference) {
    params().subcarrierPhaseMode = 1.0;
    load_multiplex(left_tone_spec(), 127875.0, 6000);
    run_stereo();
    EXPECT_EQ(result().stereo.stereo_flag, 1.0);
    // The carrier then lies in quadrature with the subcarrier: what is left
    // is sin(2e) of a phase error e of a few mrad, 60 dB down at least.
    EXPECT_LT(channels().difference.amplitude, 0.001 * kToneHalf_hz);
}

TEST_F(StereoTest, DifferenceGainScalesTheDifference) {
    params().stereoDiffGain = 0.5;
    load_multiplex(left_tone_spec(), 127875.0, 6000);
    run_stereo();
    EXPECT_NEAR(channels().difference.amplitude, 0.5 * kToneHalf_hz, 0.005 * kToneHalf_hz);
}

// Mono: no pilot. A carries the tone less the carrier offset (its mean), B is zero.
TEST_F(StereoTest, NoPilotIsMonoWithTheLowPassedSum) {
    MultiplexSettings spec = tone_spec(1.0, 1.0);
    spec.stereo = false;
    std::vector<double> x = synth::compose_multiplex(spec, 127875.0, 6000).multiplex_hz;
    for (double& v : x) {
        v += 7000.0;  // a carrier 7 kHz off centre
    }
    load_samples(x, 127875.0);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().stereo.stereo_flag, 0.0);
    const std::vector<double> a = sum();
    const Channels ch = channels();
    EXPECT_NEAR(ch.sum.amplitude, 2.0 * kToneHalf_hz, 0.001 * 2.0 * kToneHalf_hz);
    double mean = 0.0;
    for (const double v : a) {
        mean += v / static_cast<double>(a.size());
    }
    EXPECT_NEAR(mean, 0.0, 30.0);  // the tone's part of the mean over a part cycle is ~1e-3 of its amplitude
    for (const double b : difference()) {
        ASSERT_EQ(b, 0.0);
    }
}

// The pilot must carry 3 % of the sum signal's power: 3.5 kHz peak against a
// 15 kHz sum tone is 2.7 %, mono although its phase is perfectly stable;
// forced stereo it decodes.
TEST_F(StereoTest, WeakPilotIsMonoUnlessForced) {
    MultiplexSettings spec = left_tone_spec();
    spec.pilot.deviation_hz = 3500.0;
    load_multiplex(spec, 127875.0, 6000);
    run_stereo();
    EXPECT_EQ(result().stereo.stereo_flag, 0.0);
    EXPECT_NEAR(result().stereo.pilot_level_db, 20.0 * std::log10(1750.0), 0.01);
    for (const double b : difference()) {
        ASSERT_EQ(b, 0.0);
    }

    params().forceStereo = 1.0;
    run_stereo();
    EXPECT_EQ(result().stereo.stereo_flag, 1.0);
    EXPECT_NEAR(channels().difference.amplitude, kToneHalf_hz, 0.001 * kToneHalf_hz);
}

// Beyond 300 Hz off 19 kHz the pilot is unusable, forced or not; the offset
// is still reported, the level is not measured.
TEST_F(StereoTest, PilotFarOffFrequencyIsMono) {
    params().forceStereo = 1.0;
    load_multiplex(left_tone_spec(400.0), 127875.0, 6000);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().stereo.stereo_flag, 0.0);
    EXPECT_NEAR(result().stereo.pilot_offset_hz, 400.0, 0.1);
    EXPECT_EQ(result().stereo.pilot_level_db, -1000.0);
}

// End to end: FM capture -> 'd' -> 's', at both capture rates, with RDS on
// the 57 kHz subcarrier.
class StereoEndToEnd : public StereoTest, public ::testing::WithParamInterface<double> {};

TEST_P(StereoEndToEnd, LeftToneThroughTheDemodulator) {
    MultiplexSettings spec = left_tone_spec();
    spec.rds.enabled = true;
    spec.rds.program.radiotext = "stereo test";
    const double capture_rate_hz = GetParam();
    demodulate_capture(spec, capture_rate_hz, 65536);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().stereo.stereo_flag, 1.0);
    const Channels ch = channels();
    // The demodulator's decimation filters are flat within 2e-5 to 53 kHz,
    // so the chain adds nothing to the tolerances of the direct input.
    EXPECT_NEAR(ch.left.amplitude, 2.0 * kToneHalf_hz, 0.001 * 2.0 * kToneHalf_hz);
    EXPECT_LT(level_db(ch.right.amplitude / ch.left.amplitude), -60.0) << "separation";
    EXPECT_NEAR(result().stereo.pilot_level_db, 20.0 * std::log10(kPilot_hz / 2.0), 0.01);
    EXPECT_NEAR(result().stereo.pilot_offset_hz, 0.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(CaptureRates, StereoEndToEnd, ::testing::Values(639375.0, 1278750.0),
                         [](const auto& case_info) { return std::to_string(static_cast<int>(case_info.param)); });

}  // namespace
}  // namespace fmana::test
