// SPDX-License-Identifier: Apache-2.0
// Audio channels: tone levels and phases, harmonics, noise level and
// independence, and pre-emphasis against the analogue curve 1 + j2πfτ.
#include "support/measure.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace fmana::synth {
namespace {

using test::fit_sine;

// Tests the audio generator by measuring its output rather than comparing stored samples. Each
// test fills ChannelSettings, has generate_audio produce left and right sample vectors, and checks
// levels, phases or RMS values computed from them. Sine fits at known frequencies recover the
// tones, and the pre-emphasis suite runs two tests over one table of cases, one through the
// generator and one through the filter alone. The last test checks that unusable settings throw.
constexpr double kRate_hz = 48000.0;

TEST(Audio, TonesAndHarmonicsHaveTheirLevelsAndPhases) {
    ChannelSettings left;
    left.tones = {{1000.0, 0.5, 0.3}, {7000.0, 0.1, -1.0}};
    // One fundamental with the amplitudes of its successive multiples: 400 Hz at 0.2, 800 Hz at
    // 0.02 and 1200 Hz at 0.005, with zero phase.
    left.harmonics = {{400.0, {0.2, 0.02, 0.005}}};
    ChannelSettings right;
    right.tones = {{3000.0, 0.25, 0.0}};
    // One second: every tone completes a whole number of cycles.
    const AudioSignal audio = generate_audio(left, right, PreEmphasis::none, kRate_hz, 48000);
    // The tone list spans both channels and holds each harmonic as its own entry: 2 + 3 on the
    // left and 1 on the right.
    ASSERT_EQ(audio.tones.size(), 6U);
    const struct {
        // A reference, so the table doesn't copy 48000 samples per row; audio must outlive it.
        const std::vector<double>& channel;
        double frequency_hz, amplitude, phase_rad;
    } cases[] = {
        {audio.left, 1000.0, 0.5, 0.3}, {audio.left, 7000.0, 0.1, -1.0},  {audio.left, 400.0, 0.2, 0.0},
        {audio.left, 800.0, 0.02, 0.0}, {audio.left, 1200.0, 0.005, 0.0}, {audio.right, 3000.0, 0.25, 0.0},
    };
    for (const auto& c : cases) {
        const test::SineFit fit = fit_sine(c.channel, kRate_hz, c.frequency_hz);
        // Whole cycles make the tones orthogonal; only rounding remains.
        EXPECT_NEAR(fit.amplitude, c.amplitude, 1e-9) << c.frequency_hz;
        // Compared as an angle difference so that a wrap by a full turn doesn't count as an error.
        // The limit is wider than for amplitude because a small error is divided by the tone's
        // amplitude: at 0.005 it grows 200 times.
        EXPECT_NEAR(test::angle_difference(fit.phase_rad, c.phase_rad), 0.0, 1e-7) << c.frequency_hz;
    }
    EXPECT_NEAR(fit_sine(audio.right, kRate_hz, 1000.0).amplitude, 0.0, 1e-9) << "channels are separate";
}

TEST(Audio, EmptyChannelIsSilence) {
    // Pre-emphasis is switched on here on purpose: with no input it must still yield exact zeros,
    // hence the comparison without tolerance. A count of zero is valid and gives an empty vector.
    const AudioSignal audio = generate_audio({}, {}, PreEmphasis::us75, kRate_hz, 100);
    EXPECT_EQ(audio.left, std::vector<double>(100, 0.0));
    EXPECT_EQ(audio.right, std::vector<double>(100, 0.0));
    EXPECT_TRUE(generate_audio({}, {}, PreEmphasis::none, kRate_hz, 0).left.empty());
}

// For 75 µs at 15 kHz, 2πfτ is 7.0686, so the gain is 10 log10(1 + 49.965) = 17.0727 dB.
struct EmphasisCase {
    PreEmphasis emphasis;
    double frequency_hz;
    double expected_db;  // 10 log10(1 + (2π f τ)²), evaluated separately to 4 decimals
};

class PreEmphasisGain : public ::testing::TestWithParam<EmphasisCase> {};

TEST_P(PreEmphasisGain, ToneGainFollowsTheAnalogueCurve) {
    const EmphasisCase c = GetParam();
    ChannelSettings channel;
    channel.tones = {{c.frequency_hz, 0.1, 0.0}};
    const AudioSignal flat = generate_audio(channel, {}, PreEmphasis::none, kRate_hz, 48000);
    const AudioSignal emphasised = generate_audio(channel, {}, c.emphasis, kRate_hz, 48000);
    // Dividing by the flat tone's fit cancels the 0.1 input amplitude, leaving only the gain of
    // the emphasis.
    const double gain_db = 20.0 * std::log10(fit_sine(emphasised.left, kRate_hz, c.frequency_hz).amplitude /
                                             fit_sine(flat.left, kRate_hz, c.frequency_hz).amplitude);
    EXPECT_NEAR(gain_db, c.expected_db, 0.1);
    // The gain function is held to a tighter limit than the gain measured from generated samples.
    EXPECT_NEAR(pre_emphasis_gain_db(c.emphasis, c.frequency_hz), c.expected_db, 0.01);
}

TEST_P(PreEmphasisGain, NoiseFilterFollowsTheCurveAtCaptureRate) {
    // The digital filter that shapes noise, driven with a tone at 639375 Hz:
    // its designed error is below 0.01 dB up to 15 kHz.
    const EmphasisCase c = GetParam();
    constexpr double kCaptureRate_hz = 639375.0;
    ChannelSettings channel;
    channel.tones = {{c.frequency_hz, 1.0, 0.0}};
    // Generated without emphasis, so the filter below is the only thing that shapes the tone. The
    // count equals the rate, which makes one second.
    AudioSignal audio = generate_audio(channel, {}, PreEmphasis::none, kCaptureRate_hz, 639375);
    PreEmphasisFilter filter(c.emphasis, kCaptureRate_hz);
    // Filters in place, overwriting the flat tone.
    filter.process(audio.left);
    // Skip the first sample, where the filter starts from rest.
    const std::span<const double> settled(audio.left.data() + 1, audio.left.size() - 1);
    // The input amplitude is 1, so the fitted amplitude is itself the gain and needs no reference
    // fit.
    const double gain_db = 20.0 * std::log10(fit_sine(settled, kCaptureRate_hz, c.frequency_hz).amplitude);
    EXPECT_NEAR(gain_db, c.expected_db, 0.02);
}

// The last row expects 0 dB: without emphasis, both the generator and the filter must leave the
// level alone.
INSTANTIATE_TEST_SUITE_P(Curves, PreEmphasisGain,
                         ::testing::Values(EmphasisCase{PreEmphasis::us75, 15000.0, 17.0727},
                                           EmphasisCase{PreEmphasis::us50, 15000.0, 13.6561},
                                           EmphasisCase{PreEmphasis::us75, 1000.0, 0.8709},
                                           EmphasisCase{PreEmphasis::us50, 5000.0, 5.4000},
                                           EmphasisCase{PreEmphasis::none, 15000.0, 0.0}));

// Both channels get identical settings, including the seed, so any difference between left and
// right comes from the generator's separate streams. The closing comparison also shows that the
// first 1000 samples depend neither on the requested length nor on the other channel's settings.
TEST(Audio, NoiseHasItsLevelAndChannelsAreIndependent) {
    ChannelSettings channel;
    channel.noise = {0.1, 42, 15000.0};
    const AudioSignal audio = generate_audio(channel, channel, PreEmphasis::none, kRate_hz, 480000);
    const auto rms = [](const std::vector<double>& x) {
        return std::sqrt(std::inner_product(x.begin(), x.end(), x.begin(), 0.0) / static_cast<double>(x.size()));
    };
    // 10 s of noise in 15 kHz: about 300000 independent samples, so the RMS
    // estimate has a standard deviation near 0.13 %; 1 % is over 7 sigma.
    EXPECT_NEAR(rms(audio.left), 0.1, 0.001);
    EXPECT_NEAR(rms(audio.right), 0.1, 0.001);
    // Dividing by the count and by 0.01, the square of the 0.1 RMS, gives a correlation
    // coefficient: identical streams would give about 1. With some 300000 independent samples,
    // chance alone gives about 0.002.
    const double correlation = std::inner_product(audio.left.begin(), audio.left.end(), audio.right.begin(), 0.0) /
                               (static_cast<double>(audio.left.size()) * 0.01);
    EXPECT_LT(std::abs(correlation), 0.01) << "same seed, independent channel streams";
    // Band limit: a 20 kHz probe sees far less than a 5 kHz probe (8th order, 2.5 dB/kHz+).
    const double in_band = fit_sine(audio.left, kRate_hz, 5000.0).amplitude;
    const double out_band = fit_sine(audio.left, kRate_hz, 22000.0).amplitude;
    EXPECT_LT(out_band, 0.05 * in_band);
    // The same seed gives the same noise.
    EXPECT_EQ(generate_audio(channel, {}, PreEmphasis::none, kRate_hz, 1000).left,
              std::vector<double>(audio.left.begin(), audio.left.begin() + 1000));
}

TEST(Audio, BadSettingsAreRejected) {
    ChannelSettings nan_tone;
    nan_tone.tones = {{1000.0, std::nan(""), 0.0}};
    ChannelSettings high_tone;
    // Exactly half of the 48 kHz rate, so the limit itself is already refused.
    high_tone.tones = {{24000.0, 1.0, 0.0}};
    ChannelSettings negative_noise;
    negative_noise.noise.rms = -1.0;
    ChannelSettings inf_harmonic;
    // Only the second harmonic is infinite, so the whole amplitude list has to be checked, not
    // just its first entry.
    inf_harmonic.harmonics = {{1000.0, {1.0, std::numeric_limits<double>::infinity()}}};
    EXPECT_THROW((void)generate_audio(nan_tone, {}, PreEmphasis::none, kRate_hz, 10), std::invalid_argument);
    // The bad tone sits in the right channel here, so both channels must be validated.
    EXPECT_THROW((void)generate_audio({}, high_tone, PreEmphasis::none, kRate_hz, 10), std::invalid_argument);
    EXPECT_THROW((void)generate_audio(negative_noise, {}, PreEmphasis::none, kRate_hz, 10), std::invalid_argument);
    EXPECT_THROW((void)generate_audio(inf_harmonic, {}, PreEmphasis::none, kRate_hz, 10), std::invalid_argument);
    EXPECT_THROW((void)generate_audio({}, {}, PreEmphasis::none, 0.0, 10), std::invalid_argument);
    EXPECT_THROW((void)generate_audio({}, {}, PreEmphasis::none, std::nan(""), 10), std::invalid_argument);
    // 2^30 doubles would take 8 GiB per channel. The count must be refused as an invalid argument,
    // not end in a failed allocation.
    EXPECT_THROW((void)generate_audio({}, {}, PreEmphasis::none, kRate_hz, std::size_t{1} << 30),
                 std::invalid_argument);
}

}  // namespace
}  // namespace fmana::synth
