// SPDX-License-Identifier: Apache-2.0
#include "audio/tone_measure.hpp"

#include "tones/audio_spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace fmana {
namespace {

using test::Spectrum;

ToneMeasureSettings settings_for(const Spectrum& s, double low_hz = 200.0, double high_hz = 20000.0) {
    ToneMeasureSettings m;
    m.noise_bw_hz = s.noise_bw_hz;
    m.bin_width_hz = s.bin_width_hz;
    m.band_low_hz = low_hz;
    m.band_high_hz = high_hz;
    return m;
}

struct NoiseCase {
    double tone_hz;
    double snr_db;  // set through the noise sigma
    double rbw_hz;
};

class ToneInNoise : public ::testing::TestWithParam<NoiseCase> {};

// A sine of amplitude 1 (power 1/2) in white Gaussian noise of variance
// sigma^2 spread evenly over 0 .. fs/2: the band [fL, fH] holds the noise
// power 2 sigma^2 (points in band * df) / fs, so SNR = 0.5 / that and
// SINAD = 10 log10(1 + SNR). 0.5 dB allows for the noise estimate of 65536
// samples and the baseline that stands in for the noise under the tone.
TEST_P(ToneInNoise, SnrAndSinadFollowSigmaAndBand) {
    const NoiseCase c = GetParam();
    const double band_fraction = 2.0 * 19800.0 / test::kAudioRate_hz;  // approximately, for sigma only
    const double sigma = std::sqrt(0.5 / (std::pow(10.0, c.snr_db / 10.0) * band_fraction));
    synth::ChannelSettings channel;
    channel.tones = {{c.tone_hz, 1.0}};
    channel.noise = {sigma, 11, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), c.rbw_hz);

    const double band_noise = 2.0 * sigma * sigma * s.points_in(200.0, 20000.0) * s.bin_width_hz / test::kAudioRate_hz;
    const double expected_snr_db = 10.0 * std::log10(0.5 / band_noise);
    const double expected_sinad_db = 10.0 * std::log10(1.0 + 0.5 / band_noise);
    const std::array<double, 1> tone = {c.tone_hz};
    const ToneMeasurement m = measure_tones(s.view(), tone, settings_for(s));
    EXPECT_EQ(m.tones_found, 1U);
    EXPECT_NEAR(m.snr_db, expected_snr_db, 0.5);
    EXPECT_NEAR(m.sinad_db, expected_sinad_db, 0.5);
    EXPECT_NEAR(m.level_db, 10.0 * std::log10(0.5), 0.1);  // signal above the noise baseline
}

INSTANTIATE_TEST_SUITE_P(OnAndOffPoints, ToneInNoise,
                         ::testing::Values(NoiseCase{43.0 * 48000.0 / 2048.0, 40.0, 50.0},  // on a point centre
                                           NoiseCase{1000.0, 40.0, 50.0},                   // a third off
                                           NoiseCase{1019.53125, 40.0, 50.0},               // half a point off
                                           NoiseCase{3001.3, 20.0, 20.0}, NoiseCase{1000.0, 10.0, 50.0},
                                           NoiseCase{12345.6, 30.0, 100.0}));

// Two tones of amplitude 1 and 0.5 carry 0.5 + 0.125 of power; the list is
// measured in ascending frequency whatever its order.
TEST(MeasureTones, TwoTonesSumTheirPowerInAnyListOrder) {
    synth::ChannelSettings channel;
    channel.tones = {{1000.0, 1.0}, {5000.0, 0.5}};
    channel.noise = {1e-4, 5, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), 50.0);
    const std::array<double, 2> ascending = {1000.0, 5000.0};
    const std::array<double, 2> descending = {5000.0, 1000.0};
    const ToneMeasurement a = measure_tones(s.view(), ascending, settings_for(s));
    const ToneMeasurement d = measure_tones(s.view(), descending, settings_for(s));
    EXPECT_EQ(a.tones_found, 2U);
    EXPECT_NEAR(a.level_db, 10.0 * std::log10(0.625), 0.1);
    EXPECT_EQ(d.level_db, a.level_db);
    EXPECT_EQ(d.snr_db, a.snr_db);
    EXPECT_EQ(d.sinad_db, a.sinad_db);
    // Only the noise differs from a single-tone measurement: the second tone
    // counts as distortion in the SINAD of the first.
    const std::array<double, 1> first = {1000.0};
    const ToneMeasurement one = measure_tones(s.view(), first, settings_for(s));
    EXPECT_NEAR(one.sinad_db, 10.0 * std::log10(1.0 + 0.5 / 0.125), 0.1);
}

TEST(MeasureTones, FixedRegionWidthHoldsTheWholeMainLobe) {
    synth::ChannelSettings channel;
    channel.tones = {{2000.0, 1.0}};
    channel.noise = {1e-4, 5, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), 50.0);
    ToneMeasureSettings m = settings_for(s);
    m.region_width_hz = 400.0;  // the Blackman-Harris main lobe is about +-110 Hz wide at RBW 50 Hz
    const std::array<double, 1> tone = {2000.0};
    EXPECT_NEAR(measure_tones(s.view(), tone, m).level_db, 10.0 * std::log10(0.5), 0.1);
}

TEST(MeasureTones, NoToneInTheBandKeepsTheStartValues) {
    const Spectrum s = test::flat_spectrum(1024, 50.0, -100.0);
    for (const std::vector<double>& tones : {std::vector<double>{}, std::vector<double>{100.0},  // below fL
                                             std::vector<double>{30000.0},                       // past the axis
                                             std::vector<double>{std::numeric_limits<double>::quiet_NaN()}}) {
        const ToneMeasurement m = measure_tones(s.view(), tones, settings_for(s));
        EXPECT_EQ(m.tones_found, 0U);
        EXPECT_EQ(m.snr_db, kNoMeasurement_db);
        EXPECT_EQ(m.sinad_db, kNoMeasurement_db);
        EXPECT_EQ(m.level_db, -std::numeric_limits<double>::infinity());
    }
}

// Tones on or next to the last point, with the band edge at or past it: the
// region walks and the 7-point minimum stay inside the spectrum.
TEST(MeasureTones, RegionsAtTheSpectrumEndStayInside) {
    struct Case {
        std::size_t points;
        std::size_t tone_from_end;  // 1: the last point
        double high_hz;
        double region_width_hz;
    };
    for (const Case c : {Case{64, 1, 1e9, -1.0}, Case{64, 2, 1e9, -1.0}, Case{64, 1, 1e9, 1e6}, Case{64, 3, 1e300, 0.0},
                         Case{2, 1, 1e9, -1.0}, Case{1, 1, 1e9, -1.0}, Case{32768, 1, 1e9, -1.0}}) {
        Spectrum s = test::flat_spectrum(c.points, 100.0, -80.0);
        const std::size_t top = c.points - c.tone_from_end;
        s.level_db[top] = -10.0;
        const std::array<double, 1> tone = {s.frequency_hz[top]};
        ToneMeasureSettings m = settings_for(s, -1e9, c.high_hz);
        m.region_width_hz = c.region_width_hz;
        const ToneMeasurement r = measure_tones(s.view(), tone, m);
        EXPECT_EQ(r.tones_found, 1U) << c.points;
        EXPECT_GT(r.sinad_db, kNoMeasurement_db) << c.points;
    }
}

}  // namespace
}  // namespace fmana
