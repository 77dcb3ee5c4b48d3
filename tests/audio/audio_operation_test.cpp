// SPDX-License-Identifier: Apache-2.0
// The engine operations of the audio subsystem on the engine's own buffers:
// the tone detection inside the spectrum operation 'v', the audio analysis
// 'a' on the spectrum handed over as the entry points do, and the crosstalk
// 'c' on hand-made left and right spectra.
#include <fmana/audio_messages.hpp>
#include "api/transfer.hpp"
#include "audio/crosstalk.hpp"
#include "spectrum/engine_fixture.hpp"
#include "tones/tone_band.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace fmana::test {
namespace {

constexpr double kRate_hz = 48000.0;
constexpr std::size_t kSamples = 32768;
constexpr double kPointSpacing_hz = kRate_hz / 32768.0;  // FFT of all 32768 samples
const double kOnPoint1k_hz = 683.0 * kPointSpacing_hz;   // 1000.49 Hz
const double kOnPoint3k_hz = 2048.0 * kPointSpacing_hz;  // 3000 Hz exactly

class AudioOperationTest : public OperationTest {
protected:
    // Real audio of two tones on point centres, a -20 dB one at 3 kHz,
    // loaded as the audio entry points load it.
    void load_two_tones(double noise_rms = 1e-5) {
        synth::ChannelSettings channel;
        channel.tones = {{kOnPoint1k_hz, 1.0}, {kOnPoint3k_hz, 0.1}};
        channel.noise = {noise_rms, 5, 0.0};
        const std::vector<double> audio =
            synth::generate_audio(channel, channel, synth::PreEmphasis::none, kRate_hz, kSamples).left;
        std::copy(audio.begin(), audio.end(), input.first);
        input.count = static_cast<double>(kSamples);
        input.rate_hz = kRate_hz;
        input.array_mode = 1.0;
        params.fftPoints = static_cast<double>(kSamples);
        params.fftOversampling = 1.0;
    }
    // 'v', then its spectrum into the input and the figures into the
    // parameters, as the entry points hand it to 'a'.
    void spectrum_to_input() {
        ASSERT_EQ(run(Operation::spectrum).status, 1.0) << message();
        take_spectrum_figures(params, result.summary);
        load_spectrum(input, result, result.rate_hz);
    }
};

// ---- Tone detection in 'v' ------------------------------------------------------------

TEST_F(AudioOperationTest, SpectrumDetectsTheTonesOfTheBand) {
    load_two_tones();
    ASSERT_EQ(run(Operation::spectrum).status, 1.0) << message();
    const SpectrumSummary& s = result.summary;
    ASSERT_GE(s.tone_count, 2.0);
    // Strongest first, frequencies to the 5 Hz step, peak levels of sines on
    // point centres: 20 log10(a / 2).
    EXPECT_EQ(s.tone_freq_hz[0], 1000.0);
    EXPECT_EQ(s.tone_freq_hz[1], 3000.0);
    EXPECT_NEAR(s.tone_level_db[0], 20.0 * std::log10(0.5), 0.01);
    EXPECT_NEAR(s.tone_level_db[1], 20.0 * std::log10(0.05), 0.01);
    EXPECT_GT(s.tone_prominence_db[0], 60.0);
    EXPECT_GE(s.second_count, 2.0);

    params.freqReportStep_hz = 0.5;
    ASSERT_EQ(run(Operation::spectrum).status, 1.0);
    EXPECT_EQ(s.tone_freq_hz[0], 1000.5);

    params.toneDetect = 0.0;
    ASSERT_EQ(run(Operation::spectrum).status, 1.0);
    EXPECT_EQ(s.tone_count, 0.0);
    EXPECT_EQ(s.tone_freq_hz[0], 0.0);
}

TEST_F(AudioOperationTest, TooNarrowBandFailsTheSpectrum) {
    load_two_tones();
    params.audFreqL = 950.0;
    params.audFreqH = 1049.0;  // 100 Hz wide at least
    EXPECT_EQ(run(Operation::spectrum).status, 0.0);
    EXPECT_EQ(message(), kAudioBandTooNarrow);
    EXPECT_EQ(result.summary.points, 32768.0);  // the spectrum itself is there
    params.audFreqH = 1050.0;
    EXPECT_EQ(run(Operation::spectrum).status, 1.0) << message();
    EXPECT_EQ(result.summary.tone_freq_hz[0], 1000.0);  // the 3 kHz tone lies outside
}

// ---- Audio analysis 'a' -----------------------------------------------------------------

TEST_F(AudioOperationTest, AnalysisRefusesUnwindowedSpectraAndNarrowBands) {
    load_two_tones();
    spectrum_to_input();
    params.windowName[0] = 'n';
    EXPECT_EQ(run(Operation::audio).status, 0.0);
    EXPECT_EQ(message(), kUnwindowedAudio);
    EXPECT_EQ(result.message_len, 54.0);

    params.windowName[0] = 'b';
    params.audFreqL = 5000.0;
    params.audFreqH = 5050.0;
    EXPECT_EQ(run(Operation::audio).status, 0.0);
    EXPECT_EQ(message(), kAudioBandTooNarrow);
    // The spectrum figures were handed back to the result first.
    EXPECT_EQ(result.summary.bin_width_hz, params.delta_freq);
    EXPECT_EQ(result.summary.points, input.count);
}

TEST_F(AudioOperationTest, SingleToneFromTheListedTones) {
    load_two_tones();
    spectrum_to_input();
    params.listedToneCount = result.summary.tone_count;
    std::copy_n(result.summary.tone_freq_hz, kMaxTones, params.listedToneFreq);
    std::copy_n(result.summary.tone_level_db, kMaxTones, params.listedToneLevel);
    ASSERT_EQ(run(Operation::audio).status, 1.0) << message();
    const FmAudioArea& a = result.audio;
    EXPECT_EQ(a.single_tone_marker, 1.0);
    EXPECT_EQ(a.tone_freq_hz[0], 1000.0);
    // The -20 dB tone at 3 kHz is the 3rd harmonic of 1000 Hz, within 3 * 5 Hz.
    ASSERT_GE(a.harmonic_count, 1.0);
    EXPECT_EQ(a.harmonic_freq_hz[0], 3000.0);
    EXPECT_EQ(a.harmonic_number_minus_one[0], 2.0);
    EXPECT_NEAR(a.thd_db, -20.0, 0.01);
}

TEST_F(AudioOperationTest, SeveralCallerTonesAreMeasuredTogether) {
    load_two_tones();
    params.toneDetect = 0.0;
    spectrum_to_input();
    params.audioMode = 0.0;
    params.userToneFreq[0] = 1000.0;
    params.userToneFreq[1] = 3000.0;
    params.userToneCount = 2.0;
    ASSERT_EQ(run(Operation::audio).status, 1.0) << message();
    // Powers 0.5 and 0.005 (amplitudes 1 and 0.1).
    EXPECT_NEAR(result.audio.signal_level_db, 10.0 * std::log10(0.505), 0.1);
    EXPECT_EQ(result.audio.tone_freq_hz[0], 1000.0);
    EXPECT_EQ(result.audio.tone_freq_hz[1], 3000.0);
    EXPECT_GT(result.audio.snr_db, 60.0);
    EXPECT_EQ(result.audio.single_tone_marker, 0.0);
}

TEST_F(AudioOperationTest, TwoToneModeChecksItsFrequencies) {
    load_two_tones();
    params.toneDetect = 0.0;
    spectrum_to_input();
    params.audioMode = 2.0;
    params.userToneFreq[0] = 1000.0;
    params.userToneFreq[1] = 30000.0;  // above the band
    params.userToneCount = 2.0;
    EXPECT_EQ(run(Operation::audio).status, 0.0);
    EXPECT_EQ(message(), kTwoToneOutOfRange);
    params.userToneFreq[1] = 3000.0;
    EXPECT_EQ(run(Operation::audio).status, 1.0) << message();
    EXPECT_NEAR(result.audio.signal_level_db, 10.0 * std::log10(0.505), 0.1);
}

// Silence: levels of -inf everywhere; no tone, nothing measured.
TEST_F(AudioOperationTest, SilenceHasNoToneToAnalyze) {
    input.count = static_cast<double>(kSamples);
    input.rate_hz = kRate_hz;
    input.array_mode = 1.0;
    params.fftPoints = static_cast<double>(kSamples);
    params.fftOversampling = 1.0;
    ASSERT_EQ(run(Operation::spectrum).status, 1.0) << message();
    EXPECT_EQ(result.summary.tone_count, 0.0);
    take_spectrum_figures(params, result.summary);
    load_spectrum(input, result, result.rate_hz);
    EXPECT_EQ(run(Operation::audio).status, 0.0);
    EXPECT_EQ(message(), kNoAudioTone);
    EXPECT_EQ(result.audio.snr_db, -10000.0);  // the not-measured start value
}

// ---- Crosstalk 'c' ----------------------------------------------------------------------

class CrosstalkOperationTest : public OperationTest {
protected:
    static constexpr std::size_t kPoints = 1024;
    static constexpr double kSpacing_hz = 50.0;

    // Two-sided axis from -25600 Hz; left spectrum at -60 dB, right at -100 dB.
    void SetUp() override {
        OperationTest::SetUp();
        input.count = static_cast<double>(kPoints);
        for (std::size_t k = 0; k < kPoints; ++k) {
            input.first[k] = (static_cast<double>(k) - static_cast<double>(kPoints / 2)) * kSpacing_hz;
            input.second[k] = -60.0;
            input.second[kHalfArray + k] = -100.0;
        }
    }
    [[nodiscard]] CrosstalkFigures figures() const {
        CrosstalkFigures f;
        std::memcpy(static_cast<void*>(&f), &result.crosstalk, sizeof f);
        return f;
    }
};

TEST_F(CrosstalkOperationTest, MergesTheListsAndReadsTheLowerPoint) {
    params.leftToneCount = 1.0;
    params.leftToneFreq[0] = 1000.0;
    params.leftToneLevel[0] = 0.0;
    params.rightToneCount = 2.0;
    params.rightToneFreq[0] = 1003.0;  // within 5 Hz: the same tone, both channels
    params.rightToneLevel[0] = -10.0;
    params.rightToneFreq[1] = 2049.0;  // between points: the one at 2000 Hz
    params.rightToneLevel[1] = -15.0;
    input.second[kPoints / 2 + 40] = -70.0;  // 2000 Hz in the left spectrum
    ASSERT_EQ(run(Operation::crosstalk).status, 1.0) << message();
    const CrosstalkFigures f = figures();
    ASSERT_EQ(f.count, 2.0);
    EXPECT_EQ(f.channel[0], kBothChannels);
    EXPECT_EQ(f.frequency_hz[1], 2049.0);
    EXPECT_EQ(f.channel[1], kRightChannel);
    EXPECT_EQ(f.crosstalk_db[0], -40.0);
    EXPECT_EQ(f.crosstalk_db[1], -30.0);
    EXPECT_EQ(f.max_level_db, 0.0);
}

TEST_F(CrosstalkOperationTest, Messages) {
    EXPECT_EQ(run(Operation::crosstalk).status, 0.0);
    EXPECT_EQ(message(), kCrosstalkNoChannelTone);
    EXPECT_EQ(result.message_len, 54.0);

    params.leftToneCount = 1.0;
    params.leftToneFreq[0] = 1000.0;
    params.crosstalkWindow = std::numeric_limits<double>::quiet_NaN();  // no level passes
    EXPECT_EQ(run(Operation::crosstalk).status, 0.0);
    EXPECT_EQ(message(), kCrosstalkNoTestTone);
    EXPECT_EQ(result.message_len, 62.0);
}

}  // namespace
}  // namespace fmana::test
