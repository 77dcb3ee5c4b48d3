// SPDX-License-Identifier: Apache-2.0
// audio_vsa_mono_analysis and audio_vsa_stereo_analysis end to end, on audio
// from the test-signal generator at 48 kHz: tone levels against noise of a
// known sigma, known harmonics, weighting curves written out here from their
// standards, and a right channel at a known level below the left.
#include <fmana/audio_messages.hpp>
#include "audio/crosstalk.hpp"
#include "tones/tone_band.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fmana {
namespace {

constexpr double kRate_hz = 48000.0;
constexpr std::size_t kSamples = 65536;
// Automatic detection analyses 32768 samples with a 32768-point FFT.
constexpr double kPointSpacing_hz = kRate_hz / 32768.0;
constexpr double kBandLow_hz = 200.0;  // default audio band
constexpr double kBandHigh_hz = 20000.0;
constexpr double kNotMeasured_db = -10000.0;  // the audio area's start value

double rounded_to_5_hz(double f_hz) {
    return 5.0 * std::round(f_hz / 5.0);
}

synth::ChannelSettings tone(double f_hz, double amplitude, double noise_rms = 0.0, std::uint64_t seed = 3) {
    synth::ChannelSettings channel;
    channel.tones = {{f_hz, amplitude}};
    channel.noise = {noise_rms, seed, 0.0};  // bandwidth 0: white up to fs/2
    return channel;
}

class AudioEntriesTest : public ::testing::Test {
protected:
    Engine engine;
    std::unique_ptr<FmAnaRes> res = std::make_unique<FmAnaRes>();
    std::unique_ptr<ParamStruct> params = std::make_unique<ParamStruct>();
    FmAnaUserSettingsStruct user{};  // tone count 0: automatic detection
    std::vector<double> left;
    std::vector<double> right;

    void SetUp() override { ASSERT_EQ(engine.setting_param_default(*params), Status::ok); }

    void generate(const synth::ChannelSettings& l, const synth::ChannelSettings& r) {
        synth::AudioSignal audio = synth::generate_audio(l, r, synth::PreEmphasis::none, kRate_hz, kSamples);
        left = std::move(audio.left);
        right = std::move(audio.right);
    }
    InputDataStruct input(double array_mode) {
        return InputDataStruct{static_cast<double>(kSamples), kRate_hz, array_mode, left.data(), right.data()};
    }
    Status mono() {
        InputDataStruct in = input(1.0);
        return engine.audio_vsa_mono_analysis(*res, in, *params, user);
    }
    Status stereo() {
        InputDataStruct in = input(-1.0);
        return engine.audio_vsa_stereo_analysis(*res, in, *params, user);
    }
    void set_user_tones(const std::vector<double>& freq_hz, double channel = -1.0) {
        user.toneCount = static_cast<std::int32_t>(freq_hz.size());
        for (std::size_t j = 0; j < freq_hz.size(); ++j) {
            user.toneFreq[j] = freq_hz[j];
            user.toneChannel[j] = channel;
        }
    }
    [[nodiscard]] std::string message() const { return {res->message}; }
    [[nodiscard]] CrosstalkFigures crosstalk() const {
        CrosstalkFigures figures;
        std::memcpy(static_cast<void*>(&figures), &res->crosstalk, sizeof figures);
        return figures;
    }
    // Points of a published block inside the measurement band.
    static double band_points(const SpectrumBlock& block) {
        double n = 0.0;
        for (std::size_t k = 0; k < static_cast<std::size_t>(block.points); ++k) {
            n += block.frequency[k] >= kBandLow_hz && block.frequency[k] <= kBandHigh_hz ? 1.0 : 0.0;
        }
        return n;
    }
};

// ---- Physics --------------------------------------------------------------------------

struct NoiseCase {
    double tone_hz;
    double snr_db;  // sets sigma
};

class ToneInNoise : public AudioEntriesTest, public ::testing::WithParamInterface<NoiseCase> {};

// A sine of amplitude 1 (power 1/2) in white noise of variance sigma^2 spread
// over 0 .. fs/2: the band holds 2 sigma^2 (band points * spacing) / fs of it,
// so SNR = 0.5 / that and SINAD = 10 log10(1 + SNR). 0.5 dB covers the noise
// estimate from 32768 samples and the baseline under the tone's region.
TEST_P(ToneInNoise, SnrAndSinadFollowSigmaAndBand) {
    const NoiseCase c = GetParam();
    const double band_fraction = 2.0 * (kBandHigh_hz - kBandLow_hz) / kRate_hz;
    const double sigma = std::sqrt(0.5 / (std::pow(10.0, c.snr_db / 10.0) * band_fraction));
    generate(tone(c.tone_hz, 1.0, sigma, 11), tone(c.tone_hz, 1.0, sigma, 11));
    ASSERT_EQ(mono(), Status::ok) << message();

    const double band_noise = 2.0 * sigma * sigma * band_points(res->mainSpectrum) * kPointSpacing_hz / kRate_hz;
    const FmAudioArea& a = res->audioMono;
    EXPECT_NEAR(a.snr_db, 10.0 * std::log10(0.5 / band_noise), 0.5);
    EXPECT_NEAR(a.sinad_db, 10.0 * std::log10(1.0 + 0.5 / band_noise), 0.5);
    EXPECT_EQ(a.tone_freq_hz[0], rounded_to_5_hz(c.tone_hz));
    EXPECT_EQ(a.single_tone_marker, 1.0);
    EXPECT_DOUBLE_EQ(a.noise_to_signal_ratio, std::pow(10.0, -a.snr_db / 20.0));
    EXPECT_EQ(res->status, 1.0);
}

INSTANTIATE_TEST_SUITE_P(OnAndOffPoints, ToneInNoise,
                         ::testing::Values(NoiseCase{683.0 * kPointSpacing_hz, 40.0},  // on a point centre
                                           NoiseCase{1000.0, 40.0},                    // two thirds off
                                           NoiseCase{683.5 * kPointSpacing_hz, 30.0},  // half a point off
                                           NoiseCase{3001.3, 20.0}, NoiseCase{12345.6, 50.0}));

// 2nd and 3rd harmonics at -40 and -46.02 dB: THD = 10 log10(1e-4 + 2.5e-5) =
// -39.03 dB. On point centres the detected peak levels are exact; 0.2 dB
// covers the noise (about -120 dB per point) under the harmonics.
TEST_F(AudioEntriesTest, ThdAndHarmonicsOfAKnownTone) {
    const double f0_hz = 683.0 * kPointSpacing_hz;  // 1000.49 Hz
    synth::ChannelSettings channel;
    channel.harmonics = {{f0_hz, {1.0, 0.01, std::pow(10.0, -46.02 / 20.0)}}};
    channel.noise = {1e-4, 17, 0.0};
    generate(channel, channel);
    // The detection keeps every candidate by default, the noise's own peaks
    // too, and those near a multiple of f0 would count as harmonics; keeping
    // those within 70 dB of the tone leaves the real ones.
    params->named.toneKeepWithin_db = 70.0;
    ASSERT_EQ(mono(), Status::ok) << message();
    const FmAudioArea& a = res->audioMono;
    EXPECT_NEAR(a.thd_db, -39.03, 0.2);
    EXPECT_EQ(a.tone_freq_hz[0], 1000.0);
    EXPECT_NEAR(a.signal_level_db, 20.0 * std::log10(0.5), 0.01);  // the peak of a unit sine on a point
    ASSERT_EQ(a.harmonic_count, 2.0);
    EXPECT_EQ(a.harmonic_freq_hz[0], 2000.0);  // 2000.98 and 3001.46 Hz reported to 5 Hz
    EXPECT_EQ(a.harmonic_freq_hz[1], 3000.0);
    EXPECT_EQ(a.harmonic_number_minus_one[0], 1.0);
    EXPECT_EQ(a.harmonic_number_minus_one[1], 2.0);
    EXPECT_NEAR(a.harmonic_level_db[0] - a.signal_level_db, -40.0, 0.05);
    EXPECT_NEAR(a.harmonic_level_db[1] - a.signal_level_db, -46.02, 0.05);
    // The main block carries the detected tones, strongest first.
    EXPECT_EQ(res->mainSpectrum.toneFrequency[0], 1000.0);
    EXPECT_EQ(res->params.named.listedToneCount, res->mainSpectrum.toneCount);
    EXPECT_EQ(res->mainSpectrum.toneCount, 3.0);
    EXPECT_EQ(a.nonharmonic_count, 0.0);
}

// Weighting curves from their standards (IEC 61672 A and C, first-order
// de-emphasis), independent of the library's.
double a_weighting_db(double f) {
    const double f2 = f * f;
    const double r =
        12194.0 * 12194.0 * f2 * f2 /
        ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    return 20.0 * std::log10(r) + 2.00;
}
double c_weighting_db(double f) {
    const double f2 = f * f;
    return 20.0 * std::log10(12194.0 * 12194.0 * f2 / ((f2 + 20.6 * 20.6) * (f2 + 12194.0 * 12194.0))) + 0.06;
}
double deemphasis_75us_db(double f) {
    const double x = 2.0 * std::numbers::pi * f * 75e-6;
    return -10.0 * std::log10(1.0 + x * x);
}

struct WeightingCase {
    const char* name;  // followed by a blank in the field
    double parameter;
    double (*curve_db)(double);
};

// White noise weighted by W(f) loses 10 log10(mean of 10^(W/10) over the
// band's points); the tone moves by W(f0). The SNR moves by the difference.
// Both measurements see the same noise, so its estimate cancels but for the
// reweighting: 0.3 dB.
TEST_F(AudioEntriesTest, WeightingChangesSnrAsTheCurvePredicts) {
    const double f0_hz = 2731.0 * kPointSpacing_hz;  // 4000.98 Hz, where A and C differ
    generate(tone(f0_hz, 1.0, 1e-3, 23), tone(f0_hz, 1.0, 1e-3, 23));
    ASSERT_EQ(mono(), Status::ok) << message();
    const double plain_snr_db = res->audioMono.snr_db;
    const SpectrumBlock& block = res->mainSpectrum;

    for (const WeightingCase c :
         {WeightingCase{"a-weighting ", 0.0, a_weighting_db}, WeightingCase{"c-weighting ", 0.0, c_weighting_db},
          WeightingCase{"deemphasis ", 75e-6, deemphasis_75us_db}}) {
        double noise_gain = 0.0;
        double points = 0.0;
        for (std::size_t k = 0; k < static_cast<std::size_t>(block.points); ++k) {
            if (block.frequency[k] >= kBandLow_hz && block.frequency[k] <= kBandHigh_hz) {
                noise_gain += std::pow(10.0, c.curve_db(block.frequency[k]) / 10.0);
                points += 1.0;
            }
        }
        const double expected_change_db = c.curve_db(f0_hz) - 10.0 * std::log10(noise_gain / points);

        ParamStruct weighted = *params;
        weighted.named.weightFilterCount = 1.0;
        std::memset(weighted.named.weightFilter1Name, 0, sizeof weighted.named.weightFilter1Name);
        std::memcpy(weighted.named.weightFilter1Name, c.name, std::strlen(c.name));
        weighted.named.weightFilter1Param = c.parameter;
        InputDataStruct in = input(1.0);
        auto weighted_res = std::make_unique<FmAnaRes>();
        ASSERT_EQ(engine.audio_vsa_mono_analysis(*weighted_res, in, weighted, user), Status::ok) << c.name;
        EXPECT_NEAR(weighted_res->audioMono.snr_db - plain_snr_db, expected_change_db, 0.3) << c.name;
        EXPECT_GT(std::fabs(expected_change_db), 0.5) << c.name;  // the case shows a real change
    }
}

// The right channel carries the left's tone 40 dB down: the test tone is
// the left one, and the spectra differ by 40 dB at it.
TEST_F(AudioEntriesTest, CrosstalkOfARightChannelFortyDbDown) {
    generate(tone(1000.0, 1.0, 1e-5, 1), tone(1000.0, 0.01, 1e-5, 1));
    ASSERT_EQ(stereo(), Status::ok) << message();
    const CrosstalkFigures x = crosstalk();
    ASSERT_EQ(x.count, 1.0);
    EXPECT_EQ(x.frequency_hz[0], 1000.0);
    EXPECT_EQ(x.channel[0], kLeftChannel);  // the right tone lies outside the 25 dB window
    // Noise 94 dB below the tone at that point moves the ratio by < 0.01 dB.
    EXPECT_NEAR(x.crosstalk_db[0], -40.0, 0.1);
    EXPECT_EQ(res->params.named.crosstalkWindow, 25.0);
    // Each channel is measured on its own.
    EXPECT_EQ(res->audioLeft.tone_freq_hz[0], 1000.0);
    EXPECT_EQ(res->audioRight.tone_freq_hz[0], 1000.0);
    EXPECT_NEAR(res->audioLeft.signal_level_db - res->audioRight.signal_level_db, 40.0, 0.1);
    EXPECT_EQ(res->leftSpectrum.valid, 1.0);
    EXPECT_EQ(res->rightSpectrum.valid, 1.0);
    EXPECT_EQ(res->status, 1.0);
}

TEST_F(AudioEntriesTest, CrosstalkOfToneInEachChannel) {
    synth::ChannelSettings l = tone(1000.0, 1.0, 1e-5, 1);
    l.tones.push_back({3000.0, 0.01});
    synth::ChannelSettings r = tone(3000.0, 1.0, 1e-5, 1);
    r.tones.push_back({1000.0, 0.01});
    generate(l, r);
    ASSERT_EQ(stereo(), Status::ok) << message();
    const CrosstalkFigures x = crosstalk();
    ASSERT_EQ(x.count, 2.0);
    EXPECT_EQ(x.frequency_hz[0], 1000.0);
    EXPECT_EQ(x.channel[0], kLeftChannel);
    EXPECT_EQ(x.frequency_hz[1], 3000.0);
    EXPECT_EQ(x.channel[1], kRightChannel);
    EXPECT_NEAR(x.crosstalk_db[0], -40.0, 0.1);
    EXPECT_NEAR(x.crosstalk_db[1], -40.0, 0.1);
}

// ---- Tone lists -------------------------------------------------------------------------

TEST_F(AudioEntriesTest, CallerTonesAreSortedForTheAnalysisAndKeptInOrderInTheBlocks) {
    synth::ChannelSettings channel = tone(1000.0, 0.3, 1e-5);
    channel.tones.push_back({2000.0, 0.3});
    channel.tones.push_back({3000.0, 0.3});
    generate(channel, channel);
    set_user_tones({3000.0, 1000.0, 2000.0});
    const std::vector<double> caller_order = {3000.0, 1000.0, 2000.0};

    ASSERT_EQ(stereo(), Status::ok) << message();
    const ParamFields& echo = res->params.named;
    EXPECT_EQ(std::vector<double>(echo.userToneFreq, echo.userToneFreq + 3), (std::vector<double>{1000, 2000, 3000}));
    EXPECT_EQ(echo.userToneCount, 3.0);
    EXPECT_EQ(echo.toneSortKey, -1.0);
    EXPECT_EQ(echo.audioMode, 0.0);
    EXPECT_EQ(echo.toneDetect, 0.0);
    EXPECT_EQ(std::vector<double>(echo.leftToneFreq, echo.leftToneFreq + 3), caller_order);
    EXPECT_EQ(echo.leftToneLevel[0], -1e8);
    for (const SpectrumBlock* block : {&res->leftSpectrum, &res->rightSpectrum}) {
        ASSERT_EQ(block->toneCount, 3.0);
        EXPECT_EQ(std::vector<double>(block->toneFrequency, block->toneFrequency + 3), caller_order);
        // Levels read from the block: each tone of amplitude 0.3 near its peak,
        // 20 log10(0.15) = -16.5 dB less up to 1 dB of scalloping.
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(block->toneLevel[j], 20.0 * std::log10(0.15), 1.0) << j;
        }
    }
    // Multi-tone measurement of all three: 3 * 0.045 of power.
    EXPECT_NEAR(res->audioLeft.signal_level_db, 10.0 * std::log10(3.0 * 0.045), 0.1);
    EXPECT_EQ(res->audioLeft.tone_freq_hz[2], 3000.0);
    // Without levels every caller tone is a test tone of both channels.
    const CrosstalkFigures x = crosstalk();
    ASSERT_EQ(x.count, 3.0);
    EXPECT_EQ(x.channel[0], kBothChannels);
    // The channels differ only by their independent noise, 90 dB below the tones.
    EXPECT_NEAR(x.crosstalk_db[0], 0.0, 0.01);

    ASSERT_EQ(mono(), Status::ok) << message();
    EXPECT_EQ(std::vector<double>(res->mainSpectrum.toneFrequency, res->mainSpectrum.toneFrequency + 3), caller_order);
    EXPECT_EQ(res->params.named.userToneFreq[0], 1000.0);
}

TEST_F(AudioEntriesTest, CallerTonesGoToTheirChannels) {
    synth::ChannelSettings l = tone(1000.0, 1.0, 1e-5);
    synth::ChannelSettings r = tone(3000.0, 1.0, 1e-5);
    generate(l, r);
    set_user_tones({1000.0, 3000.0, 5000.0});
    user.toneChannel[0] = 0.0;
    user.toneChannel[1] = 1.0;
    user.toneChannel[2] = 7.0;  // dropped
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->params.named.leftToneCount, 1.0);
    EXPECT_EQ(res->params.named.leftToneFreq[0], 1000.0);
    EXPECT_EQ(res->params.named.rightToneCount, 1.0);
    EXPECT_EQ(res->params.named.rightToneFreq[0], 3000.0);
    // One tone per channel: single-tone analyses. With caller tones the
    // spectrum has the default resolution (50 Hz RBW, points 23.4 Hz apart)
    // and the fundamental is the point nearest the tone's peak.
    const double spacing_hz = res->leftSpectrum.summary.bin_width_hz;
    EXPECT_EQ(res->audioLeft.single_tone_marker, 1.0);
    EXPECT_NEAR(res->audioLeft.tone_freq_hz[0], 1000.0, spacing_hz);
    EXPECT_NEAR(res->audioRight.tone_freq_hz[0], 3000.0, spacing_hz);
    EXPECT_EQ(res->leftSpectrum.toneCount, 1.0);
}

TEST_F(AudioEntriesTest, OneCallerToneIsASingleToneAnalysis) {
    generate(tone(1000.0, 1.0, 1e-4), tone(1000.0, 1.0, 1e-4));
    set_user_tones({1000.0, 30000.0});  // the second lies above the 24 kHz spectrum
    ASSERT_EQ(mono(), Status::ok) << message();
    EXPECT_EQ(res->params.named.audioMode, 0.0);
    EXPECT_EQ(res->mainSpectrum.toneLevel[1], -1e8);

    set_user_tones({1000.0});
    ASSERT_EQ(mono(), Status::ok) << message();
    EXPECT_EQ(res->params.named.audioMode, 1.0);
    EXPECT_EQ(res->audioMono.single_tone_marker, 1.0);
    EXPECT_NEAR(res->audioMono.tone_freq_hz[0], 1000.0, res->mainSpectrum.summary.bin_width_hz);
    EXPECT_GT(res->audioMono.snr_db, 60.0);  // noise 1e-4 over the band: about 77 dB
}

// ---- Failures ---------------------------------------------------------------------------

TEST_F(AudioEntriesTest, SilenceFindsNoTone) {
    left.assign(kSamples, 0.0);
    right.assign(kSamples, 0.0);
    res->status = -3.0;
    EXPECT_EQ(mono(), Status::audio_failed);
    EXPECT_EQ(message(), kNoAudioTone);
    EXPECT_EQ(res->status, -3.0);
    // Both channels empty: the crosstalk has no tone to work with.
    EXPECT_EQ(stereo(), Status::stereo_failed);
    EXPECT_EQ(message(), kCrosstalkNoChannelTone);
}

// A silent channel is not measured (its area keeps the not-measured values);
// the other channel and the crosstalk at its tone are.
TEST_F(AudioEntriesTest, ChannelWithoutToneIsNotMeasuredAndTheOtherIs) {
    generate(tone(1000.0, 1.0, 1e-5), synth::ChannelSettings{});
    ASSERT_EQ(stereo(), Status::ok) << message();
    EXPECT_EQ(res->rightSpectrum.toneCount, 0.0);
    EXPECT_EQ(res->audioRight.snr_db, kNotMeasured_db);
    EXPECT_EQ(res->audioRight.sinad_db, kNotMeasured_db);
    EXPECT_EQ(res->audioLeft.tone_freq_hz[0], 1000.0);
    EXPECT_GT(res->audioLeft.snr_db, 80.0);
    const CrosstalkFigures x = crosstalk();
    ASSERT_EQ(x.count, 1.0);
    EXPECT_EQ(x.channel[0], kLeftChannel);
    EXPECT_EQ(x.crosstalk_db[0], -std::numeric_limits<double>::infinity());  // nothing at all leaks
}

TEST_F(AudioEntriesTest, ExactMessages) {
    generate(tone(1000.0, 1.0, 1e-4), tone(1000.0, 1.0, 1e-4));
    std::memcpy(params->named.windowName, "none ", 5);
    EXPECT_EQ(mono(), Status::audio_failed);
    EXPECT_EQ(message(), kUnwindowedAudio);

    ASSERT_EQ(engine.setting_param_default(*params), Status::ok);
    params->named.audFreqL = 1000.0;
    params->named.audFreqH = 1050.0;          // narrower than 100 Hz
    EXPECT_EQ(mono(), Status::audio_failed);  // in the detection of the spectrum
    EXPECT_EQ(message(), kAudioBandTooNarrow);
    std::memset(res->message, 0, sizeof res->message);
    EXPECT_EQ(stereo(), Status::stereo_failed);
    EXPECT_EQ(message(), kAudioBandTooNarrow);

    set_user_tones({1000.0});
    std::memset(res->message, 0, sizeof res->message);
    EXPECT_EQ(mono(), Status::audio_failed);  // in the audio analysis
    EXPECT_EQ(message(), kAudioBandTooNarrow);
    // The stereo analysis does not report its channel analyses: both areas
    // keep the not-measured values and the crosstalk runs on the caller's tone.
    ASSERT_EQ(stereo(), Status::ok);
    EXPECT_EQ(res->audioLeft.snr_db, kNotMeasured_db);
    EXPECT_EQ(res->audioRight.snr_db, kNotMeasured_db);
}

TEST_F(AudioEntriesTest, NonFiniteSamplesAreRefused) {
    generate(tone(1000.0, 1.0, 1e-4), tone(1000.0, 1.0, 1e-4));
    left[100] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(mono(), Status::audio_failed);
    EXPECT_EQ(message(), "spectrum-analyzer Error: input holds non-finite samples; the first is firstArray[100]. ");
    // The left channel alone fails in the stereo analysis too, not only the right.
    EXPECT_EQ(stereo(), Status::stereo_failed);
    left[100] = 0.0;
    right[200] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(stereo(), Status::stereo_failed);
    EXPECT_NE(message().find("non-finite"), std::string::npos);
}

// ---- Channel choice and the caller's record ---------------------------------------------

TEST_F(AudioEntriesTest, ArrayModesChooseTheChannels) {
    generate(tone(1000.0, 1.0, 1e-4), tone(3000.0, 1.0, 1e-4));
    double* const l = left.data();
    double* const r = right.data();
    struct Case {
        double mode;
        double analyzed_hz;  // 0: both channels
    };
    for (const Case c : {Case{0.0, 1000.0}, Case{1.0, 3000.0}, Case{-1.0, 0.0}, Case{2.0, 0.0}}) {
        res = std::make_unique<FmAnaRes>();
        InputDataStruct in = input(c.mode);
        ASSERT_EQ(engine.audio_vsa_stereo_analysis(*res, in, *params, user), Status::ok) << c.mode;
        if (c.analyzed_hz > 0.0) {
            EXPECT_EQ(res->audioMono.tone_freq_hz[0], c.analyzed_hz) << c.mode;
            EXPECT_EQ(res->audioLeft.tone_freq_hz[0], 0.0) << c.mode;  // untouched
            EXPECT_EQ(in.arrayMode, 1.0);
            EXPECT_EQ(in.firstArray, c.mode == 1.0 ? r : l);
            EXPECT_EQ(in.secondArray, c.mode == 1.0 ? nullptr : r);
        } else {
            EXPECT_EQ(res->audioMono.tone_freq_hz[0], 0.0) << c.mode;
            EXPECT_EQ(res->audioLeft.tone_freq_hz[0], 1000.0) << c.mode;
            EXPECT_EQ(res->audioRight.tone_freq_hz[0], 3000.0) << c.mode;
            EXPECT_EQ(in.arrayMode, 0.0);
            EXPECT_EQ(in.firstArray, l);
            EXPECT_EQ(in.secondArray, r);
        }
    }
}

TEST_F(AudioEntriesTest, MissingArraysAndTheirRewrites) {
    generate(tone(1000.0, 1.0, 1e-4), tone(3000.0, 1.0, 1e-4));
    // A null first pointer: the second channel is analyzed and moves to the first place.
    for (const auto entry : {&Engine::audio_vsa_mono_analysis, &Engine::audio_vsa_stereo_analysis}) {
        InputDataStruct in = input(-1.0);
        in.firstArray = nullptr;
        ASSERT_EQ((engine.*entry)(*res, in, *params, user), Status::ok);
        EXPECT_EQ(in.firstArray, right.data());
        EXPECT_EQ(in.secondArray, nullptr);
        EXPECT_EQ(in.arrayMode, 1.0);
        EXPECT_EQ(res->audioMono.tone_freq_hz[0], 3000.0);

        // No array at all: refused, the record as it was.
        in = input(-1.0);
        in.firstArray = nullptr;
        in.secondArray = nullptr;
        EXPECT_EQ((engine.*entry)(*res, in, *params, user), Status::bad_argument);
        EXPECT_EQ(in.arrayMode, -1.0);
    }
    // The right channel asked for without its array: refused before the
    // record is rewritten, so the caller keeps the left pointer.
    InputDataStruct in = input(1.0);
    in.secondArray = nullptr;
    res->status = -3.0;
    EXPECT_EQ(engine.audio_vsa_stereo_analysis(*res, in, *params, user), Status::bad_argument);
    EXPECT_EQ(in.firstArray, left.data());
    EXPECT_EQ(in.arrayMode, 1.0);
    EXPECT_EQ(res->status, -3.0);
}

TEST_F(AudioEntriesTest, AValidMainBlockIsKept) {
    generate(tone(1000.0, 1.0, 1e-4), tone(1000.0, 1.0, 1e-4));
    res->mainSpectrum.valid = 1.0;
    res->mainSpectrum.frequency[0] = -7.0;
    res->mainSpectrum.points = 5.0;
    ASSERT_EQ(mono(), Status::ok) << message();
    EXPECT_EQ(res->mainSpectrum.frequency[0], -7.0);
    EXPECT_EQ(res->mainSpectrum.points, 5.0);
    EXPECT_EQ(res->mainSpectrum.toneFrequency[0], 1000.0);  // the tone list is written
    EXPECT_EQ(res->audioMono.tone_freq_hz[0], 1000.0);
}

}  // namespace
}  // namespace fmana
