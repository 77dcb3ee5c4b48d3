// SPDX-License-Identifier: Apache-2.0
// fm_vsa_mono_analysis, fm_vsa_stereo_analysis and fm_vsa_analysis end to
// end: captures from the test-signal generator (audio -> stereo multiplex ->
// FM modulator) at both capture rates, measured against the generator's
// ground truth: pilot level and offset, channel levels, separation, the
// stereo decision, the RDS flag, the counts through the chain, and the
// failure paths.
#include "api/fm_entries_fixture.hpp"

#include <cmath>
#include <cstring>
#include <string>

namespace fmana::test {
namespace {

// ---- Physics ----------------------------------------------------------------------------

class StereoCaptureRates : public FmEntriesTest, public ::testing::WithParamInterface<double> {};

// A full-scale 1 kHz tone in the left channel at 40 kHz of audio deviation:
// the left channel carries 40 kHz peak, the sum signal 20 kHz; a sine of peak
// a reads 20 log10(a/2) dB on the analyzer's scale. 1 dB covers the window's
// scalloping off a point centre (at most 0.83 dB for Blackman-Harris).
TEST_P(StereoCaptureRates, LeftToneDecodesAsStereoWithItsLevelsAndSeparation) {
    capture(left_tone(), GetParam());
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->status, 1.0);
    EXPECT_EQ(res->stereo.stereo_flag, 1.0);
    // A pilot of 6750 Hz peak has the phasor power 6750^2/4: 70.57 dB. The
    // demodulator's decimation filters are flat within 0.01 dB at 19 kHz.
    EXPECT_NEAR(res->stereo.pilot_level_db, 20.0 * std::log10(kPilot_hz / 2.0), 0.2);
    EXPECT_NEAR(res->stereo.pilot_offset_hz, 0.0, 0.5);

    EXPECT_NEAR(res->audioLeft.signal_level_db, level_of(kAudioDeviation_hz), 1.0);
    EXPECT_NEAR(res->audioMono.signal_level_db, level_of(kAudioDeviation_hz / 2.0), 1.0);
    EXPECT_EQ(res->audioLeft.tone_freq_hz[0], kTone_hz);
    // The broadcast target for separation is 40 dB; the test tone is the
    // left one.
    ASSERT_GE(crosstalk_count(), 1.0);
    EXPECT_EQ(res->crosstalk.value[51], kTone_hz);
    EXPECT_EQ(res->crosstalk.value[101], 0.0);  // left
    EXPECT_LE(res->crosstalk.value[0], -40.0);

    // Left and right at 42625 Hz with their time axes.
    EXPECT_EQ(res->left.rate, kStereoRate_hz);
    EXPECT_EQ(res->right.count, res->left.count);
    EXPECT_DOUBLE_EQ(res->left.time[9], 10.0 / kStereoRate_hz);
    EXPECT_NEAR(peak(res->left), kAudioDeviation_hz, 0.01 * kAudioDeviation_hz);
    // The main block keeps the multiplex spectrum: it reaches past 60 kHz,
    // far above any audio spectrum at 42625 Hz.
    EXPECT_GT(res->mainSpectrum.frequency[static_cast<std::size_t>(res->mainSpectrum.points) - 1], 60000.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, StereoCaptureRates, ::testing::Values(kLowRate_hz, kHighRate_hz),
                         [](const auto& rate_info) { return std::to_string(static_cast<int>(rate_info.param)); });

// Right only: the difference signal is minus the sum, so the left channel
// holds only what the decoder leaks (below 1 % of the right's peak, -40 dB).
TEST_F(FmEntriesTest, RightToneLeavesTheLeftChannelEmpty) {
    capture(right_tone(), kLowRate_hz);
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->stereo.stereo_flag, 1.0);
    EXPECT_NEAR(res->audioRight.signal_level_db, level_of(kAudioDeviation_hz), 1.0);
    EXPECT_LT(peak(res->left), 0.01 * peak(res->right));
    ASSERT_GE(crosstalk_count(), 1.0);
    EXPECT_EQ(res->crosstalk.value[101], 1.0);  // right
    EXPECT_LE(res->crosstalk.value[0], -40.0);
}

struct OffsetCase {
    double offset_hz;
    double flag;
};

class PilotOffsets : public FmEntriesTest, public ::testing::WithParamInterface<OffsetCase> {};

// The pilot track fits the phasor's slope over 2000 samples (15.6 ms): 0.5 Hz
// is a fraction of one 1/T; beyond 300 Hz the decoder gives up on the pilot.
TEST_P(PilotOffsets, AreReadOrRefused) {
    synth::MultiplexSettings spec = left_tone();
    spec.pilot.frequency_offset_hz = GetParam().offset_hz;
    capture(spec, kLowRate_hz);
    res->left.count = kUntouched;
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->stereo.stereo_flag, GetParam().flag);
    if (GetParam().flag == 1.0) {
        EXPECT_NEAR(res->stereo.pilot_offset_hz, GetParam().offset_hz, 0.5);
    } else {
        EXPECT_EQ(res->left.count, kUntouched) << "no left channel without stereo";
        EXPECT_NEAR(res->audioMono.signal_level_db, level_of(kAudioDeviation_hz / 2.0), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, PilotOffsets,
                         ::testing::Values(OffsetCase{40.0, 1.0}, OffsetCase{-40.0, 1.0}, OffsetCase{400.0, 0.0}));

// A full-scale left tone at 75 kHz of total deviation has a sum signal of
// about 32 kHz peak, 530e6 Hz^2 of power, 3 % of which is more than the
// pilot's 11.4e6: the decoder declares it mono, as it is meant to; forceStereo
// makes it stereo with the same separation.
TEST_F(FmEntriesTest, StrongMonoSumHidesThePilotUnlessStereoIsForced) {
    synth::MultiplexSettings spec = left_tone();
    spec.audio_deviation_hz.reset();  // scaled to 75 kHz peak
    capture(spec, kLowRate_hz);
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->stereo.stereo_flag, 0.0);

    params->named.forceStereo = 1.0;
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->stereo.stereo_flag, 1.0);
    EXPECT_NEAR(res->audioLeft.signal_level_db, level_of(truth.tones.at(0).deviation_hz), 1.0);
    EXPECT_LE(res->crosstalk.value[0], -40.0);
}

// Separation end to end through a noisy receiver: at 60 dB carrier-to-noise
// in 200 kHz the noise in the 15 kHz audio band lies near -60 dB below
// the tone, so the 40 dB target holds with margin.
TEST_F(FmEntriesTest, SeparationThroughNoiseIsAtLeast40dB) {
    synth::FmModulatorSettings modulator;
    modulator.carrier_to_noise_db = 60.0;
    modulator.seed = 21;
    capture(left_tone(), kLowRate_hz, modulator);
    ASSERT_EQ(stereo(), Status::ok) << message();
    ASSERT_EQ(res->stereo.stereo_flag, 1.0);
    EXPECT_LE(res->crosstalk.value[0], -40.0);
}

// The whole multiplex analyzed as one channel at 127875 Hz: a mono 1 kHz
// tone at 40 kHz of deviation.
TEST_F(FmEntriesTest, MonoAnalysesTheWholeMultiplex) {
    synth::MultiplexSettings spec = left_tone();
    spec.right = spec.left;
    spec.stereo = false;
    capture(spec, kLowRate_hz);
    ASSERT_EQ(mono(), Status::ok) << message();
    EXPECT_EQ(res->status, 1.0);
    EXPECT_EQ(res->multiplex.rate, 127875.0);
    EXPECT_EQ(res->audioMono.tone_freq_hz[0], kTone_hz);
    EXPECT_NEAR(res->audioMono.signal_level_db, level_of(kAudioDeviation_hz), 1.0);
    EXPECT_EQ(res->mainSpectrum.valid, 1.0);
    EXPECT_NEAR(res->demod.max_deviation_hz, kAudioDeviation_hz, 0.01 * kAudioDeviation_hz);
}

// ---- Counts through the chain ----------------------------------------------------------

// 60000 I/Q samples at 639375 Hz: 'd' decimates by 5 (11961 multiplex
// samples after its filter's start), 's' by 3 from sample 700:
// floor((11961 - 700) / 3) = 3753 audio samples.
TEST_F(FmEntriesTest, CountsFollowTheDecimations) {
    capture(left_tone(), kLowRate_hz, {}, 60000);
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->multiplex.count, 11961.0);
    EXPECT_EQ(res->left.count, 3753.0);
    EXPECT_EQ(res->right.count, 3753.0);
}

// 4191 samples demodulate to 799 multiplex samples, one short of the
// decoder's 800. 4192 give 800 and 33 audio samples (0.8 ms), too few to
// detect a tone in, so the tone is named.
TEST_F(FmEntriesTest, DecoderNeedsEightHundredMultiplexSamples) {
    capture(left_tone(), kLowRate_hz, {}, 4192);
    user.toneCount = 1;
    user.toneFreq[0] = kTone_hz;
    user.toneChannel[0] = -1.0;
    EXPECT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->multiplex.count, 800.0);
    EXPECT_EQ(res->left.count, 33.0);

    capture(left_tone(), kLowRate_hz, {}, 4191);
    res->status = kUntouched;
    EXPECT_EQ(stereo(), Status::stereo_failed);
    EXPECT_EQ(message(), "stereo-demultiplex ERROR: insufficient data for analysis. ");
    EXPECT_EQ(res->status, kUntouched);
    EXPECT_EQ(res->multiplex.count, 799.0);
}

// ---- fm_vsa_analysis ----------------------------------------------------------------------

TEST_F(FmEntriesTest, AutomaticAnalysisProbesThenDecodesStereo) {
    synth::MultiplexSettings spec = left_tone();
    spec.rds.enabled = true;
    capture(spec, kLowRate_hz, {}, 30000);
    params->named.forceStereo = 1.0;
    std::memcpy(res->message, "stale", 6);
    res->messageLength = 5.0;
    ASSERT_EQ(automatic(), Status::ok) << message();
    EXPECT_EQ(params->named.forceStereo, 0.0) << "reset in the caller's record";
    EXPECT_EQ(res->params.named.forceStereo, 0.0);
    EXPECT_EQ(res->stereo.stereo_flag, 1.0);
    EXPECT_EQ(res->rds.subcarrier_flag, 1.0);
    EXPECT_EQ(res->messageLength, 0.0);
    EXPECT_EQ(message(), "");
    // The chosen analysis takes the whole capture: 30000 samples give
    // floor(30000/5) - 39 = 5961 multiplex samples, as 60000 give 11961.
    EXPECT_EQ(res->multiplex.count, 5961.0);
}

TEST_F(FmEntriesTest, AutomaticAnalysisWithoutPilotIsMono) {
    synth::MultiplexSettings spec = left_tone();
    spec.right = spec.left;
    spec.stereo = false;
    capture(spec, kLowRate_hz, {}, 30000);
    res->stereo.stereo_flag = kUntouched;
    ASSERT_EQ(automatic(), Status::ok) << message();
    EXPECT_EQ(res->stereo.stereo_flag, kUntouched) << "the stereo area is not written";
    EXPECT_EQ(res->rds.subcarrier_flag, 0.0);
    EXPECT_NEAR(res->audioMono.signal_level_db, level_of(kAudioDeviation_hz), 1.0);
}

// The probe looks at samples 10..20800 only: a pilot that starts after them
// is not seen, one that stops after them is.
TEST_F(FmEntriesTest, ProbeLooksAtTheFirst20800Samples) {
    const std::size_t n = 30000;
    capture(left_tone(), kLowRate_hz, {}, n);
    const std::vector<double> stereo_i = i;
    const std::vector<double> stereo_q = q;
    synth::MultiplexSettings mono_spec = left_tone();
    mono_spec.stereo = false;
    capture(mono_spec, kLowRate_hz, {}, n);

    PilotProbe found;
    std::copy(stereo_i.begin(), stereo_i.begin() + 20800, i.begin());
    std::copy(stereo_q.begin(), stereo_q.begin() + 20800, q.begin());
    InputDataStruct in = input();
    ASSERT_EQ(engine.probe_stereo_pilot(*res, in, found), Status::ok) << message();
    EXPECT_TRUE(found.pilot);

    capture(mono_spec, kLowRate_hz, {}, n);
    std::copy(stereo_i.begin() + 20800, stereo_i.end(), i.begin() + 20800);
    std::copy(stereo_q.begin() + 20800, stereo_q.end(), q.begin() + 20800);
    in = input();
    ASSERT_EQ(engine.probe_stereo_pilot(*res, in, found), Status::ok) << message();
    EXPECT_FALSE(found.pilot);
}

// RDS at its usual 3 kHz of injection shows both sidebands around 57 kHz.
TEST_F(FmEntriesTest, ProbeSeesTheRdsSubcarrier) {
    for (const bool rds : {true, false}) {
        synth::MultiplexSettings spec = left_tone();
        spec.rds.enabled = rds;
        capture(spec, kLowRate_hz);
        PilotProbe found;
        InputDataStruct in = input();
        ASSERT_EQ(engine.probe_stereo_pilot(*res, in, found), Status::ok) << message();
        EXPECT_TRUE(found.pilot);
        EXPECT_EQ(found.rds_subcarrier, rds);
        EXPECT_EQ(res->rds.subcarrier_flag, rds ? 1.0 : 0.0);
    }
}

// ---- Failures -----------------------------------------------------------------------------

// Missing sample arrays are refused before anything is written (the
// automatic analysis included, which would otherwise load from null).
TEST_F(FmEntriesTest, MissingArraysAreRefusedUntouched) {
    capture(left_tone(), kLowRate_hz, {}, 8000);
    std::memcpy(res->message, "kept", 5);
    for (int entry = 0; entry < 3; ++entry) {
        for (const bool first_missing : {true, false}) {
            InputDataStruct in = input();
            (first_missing ? in.firstArray : in.secondArray) = nullptr;
            const Status status = entry == 0   ? engine.fm_vsa_mono_analysis(*res, in, *params, user)
                                  : entry == 1 ? engine.fm_vsa_stereo_analysis(*res, in, *params, user)
                                               : engine.fm_vsa_analysis(*res, in, *params, user);
            EXPECT_EQ(status, Status::bad_argument) << entry;
            EXPECT_EQ(message(), "kept");
        }
    }
}

TEST_F(FmEntriesTest, DemodulatorFailureIsCodeTwo) {
    capture(left_tone(), kLowRate_hz, {}, 8000);
    rate_hz = 500000.0;  // not a capture rate
    res->status = kUntouched;
    EXPECT_EQ(mono(), Status::demod_failed);
    EXPECT_EQ(stereo(), Status::demod_failed);
    EXPECT_EQ(automatic(), Status::demod_failed);
    EXPECT_NE(message().find("nvalid input sampling rate"), std::string::npos) << message();
    EXPECT_EQ(res->status, kUntouched);
}

// The sum channel's analysis succeeds and sets the status; the stereo
// analysis after it then fails (a caller tone marked for no channel leaves
// both channel lists empty, and the crosstalk has nothing to measure). The
// record must not read success beside the failure code.
TEST_F(FmEntriesTest, FailureAfterTheSumChannelDoesNotReadSuccess) {
    capture(left_tone(), kLowRate_hz);
    user.toneCount = 1;
    user.toneFreq[0] = kTone_hz;
    user.toneChannel[0] = 7.0;  // neither channel
    EXPECT_EQ(stereo(), Status::stereo_failed);
    EXPECT_EQ(message(), "ERROR: must enter at least one valid audio frequency! ");
    EXPECT_EQ(res->status, 0.0);
}

TEST_F(FmEntriesTest, MonoWithoutToneIsCodeThree) {
    synth::MultiplexSettings spec;
    spec.rds.enabled = false;
    spec.stereo = false;
    spec.audio_deviation_hz = kAudioDeviation_hz;  // silence
    capture(spec, kLowRate_hz, {}, 8000);
    EXPECT_EQ(mono(), Status::audio_failed);
    EXPECT_EQ(message(), "No valid audio tone detected or obtained from input!");
}

}  // namespace
}  // namespace fmana::test
