// SPDX-License-Identifier: Apache-2.0
#include "audio/audio_analysis.hpp"

#include <fmana/audio_messages.hpp>
#include "tones/audio_spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace fmana {
namespace {

using test::Spectrum;

// With 1024 points 50 Hz apart the axis runs from -25600 Hz, so the upper edge may reach one point
// below its end, 25500 Hz. An edge already inside passes unchanged.
TEST(AudioBand, ClampedToZeroAndTheNextToLastPoint) {
    const Spectrum s = test::flat_spectrum(1024, 50.0, -100.0);  // last point 25550 Hz
    const AudioBand band = clamp_audio_band(-50.0, 1e9, s.view());
    EXPECT_EQ(band.low_hz, 0.0);
    EXPECT_EQ(band.high_hz, 25500.0);
    EXPECT_EQ(clamp_audio_band(200.0, 20000.0, s.view()).high_hz, 20000.0);
    // An empty spectrum has no point to clamp against, so the requested edge stays.
    EXPECT_EQ(clamp_audio_band(200.0, 20000.0, DbSpectrum{}).high_hz, 20000.0);
}

// 40 dB gives 10^(-40/20) = 0.01; a power ratio would give 0.0001.
TEST(AudioBand, NoiseToSignalRatioIsAnAmplitudeRatio) {
    EXPECT_DOUBLE_EQ(noise_to_signal_ratio(40.0), 0.01);
    EXPECT_DOUBLE_EQ(noise_to_signal_ratio(0.0), 1.0);
}

class MultiTone : public ::testing::Test {
protected:
    std::unique_ptr<ToneSearchWork> work = std::make_unique<ToneSearchWork>();
    Spectrum s;
    ToneMeasureSettings measure;

    void SetUp() override {
        synth::ChannelSettings channel;
        channel.tones = {{1000.0, 1.0}, {5000.0, 0.5}};
        channel.noise = {1e-3, 23, 0.0};
        s = test::analyze_audio(test::audio(channel), 50.0);
        // Both widths must describe the spectrum being measured, so they are taken from it after
        // the analysis.
        measure.noise_bw_hz = s.noise_bw_hz;
        measure.bin_width_hz = s.bin_width_hz;
    }
    // The user list takes precedence over the listed one; with both empty, the tones are searched
    // in the spectrum.
    MultiToneResult run(const std::vector<double>& user, const std::vector<double>& listed) {
        return measure_multi_tone(s.view(), user, listed, s.rbw_hz, measure, ToneSearchSettings{}, *work);
    }
};

// Whichever list is chosen, two tones of power 0.5 and 0.125 read 0.625.
TEST_F(MultiTone, ChoosesUserThenListedThenSearchedTones) {
    const double expected_db = 10.0 * std::log10(0.625);  // 0.1 dB: the noise lies 55 dB down
    // The listed 3000 Hz carries no tone, so reading that list by mistake would miss the expected
    // level as well as the source.
    MultiToneResult r = run({1000.0, 5000.0}, {3000.0});
    EXPECT_EQ(r.source, MultiToneSource::user);
    EXPECT_EQ(r.count, 2U);
    EXPECT_NEAR(r.measurement.level_db, expected_db, 0.1);

    r = run({0.5, 5000.0}, {5000.0, 1000.0});  // a first user tone below 1 Hz means none
    EXPECT_EQ(r.source, MultiToneSource::listed);
    EXPECT_EQ(r.frequency_hz[0], 5000.0);  // the list as chosen; measured in ascending order
    EXPECT_NEAR(r.measurement.level_db, expected_db, 0.1);

    r = run({}, {});
    EXPECT_EQ(r.source, MultiToneSource::searched);
    ASSERT_EQ(r.count, 2U);
    EXPECT_NEAR(r.frequency_hz[0], 1000.0, s.bin_width_hz);  // strongest first
    EXPECT_NEAR(r.measurement.level_db, expected_db, 0.1);
}

TEST_F(MultiTone, AtMostFiftyTonesAreRead) {
    // Equal frequencies still count one by one, so only the limit shortens this list.
    std::vector<double> many(80, 1000.0);
    EXPECT_EQ(run(many, {}).count, kMaxTones);
}

// Tones a, b and their second and third order products at known levels.
TEST(TwoTone, OrdersRelativeToTheCombinedTonePower) {
    // Tones and products are multiples of the 10 Hz spacing and fall on points; the -200 dB floor
    // adds practically nothing to the sums.
    Spectrum s = test::flat_spectrum(4096, 10.0, -200.0);
    test::add_peak(s, 1000.0, -10.0, 40.0, 3);
    test::add_peak(s, 1300.0, -10.0, 40.0, 3);
    test::add_peak(s, 300.0, -70.0, 40.0, 3);   // b - a, order 2
    test::add_peak(s, 700.0, -80.0, 40.0, 3);   // 2a - b, order 3
    test::add_peak(s, 1600.0, -80.0, 40.0, 3);  // 2b - a, order 3
    const TwoToneResult r = measure_two_tones(s.view(), 1000.0, 1300.0, {200.0, 20000.0});
    ASSERT_TRUE(r.valid);
    EXPECT_DOUBLE_EQ(r.tone_a_db, -10.0 + kTwoToneLevelOffset_db);
    // Each -10 dB peak is a power of 0.1. The reference is twice their sum, 0.4 or -3.98 dB, so
    // order 2 reads -70 + 3.98 = -66.02 dB.
    const double combined_db = 10.0 * std::log10(4.0 * 0.1);
    EXPECT_NEAR(r.order_db[0], -70.0 - combined_db, 1e-6);  // 2300 Hz (a + b) reads the -200 dB floor
    // Slot 0 is order 2, so slot 1 is order 3: its two -80 dB products add as powers, 1e-8 + 1e-8.
    EXPECT_NEAR(r.order_db[1], 10.0 * std::log10(2e-8) - combined_db, 1e-6);
    EXPECT_LT(r.order_db[5], -150.0);
    EXPECT_NEAR(r.total_db, 10.0 * std::log10(1e-7 + 2e-8) - combined_db, 1e-4);
}

TEST(TwoTone, FrequenciesOutsideTheBandOrAxisAreRefused) {
    const Spectrum s = test::flat_spectrum(1024, 50.0, -100.0);
    const AudioBand band{200.0, 20000.0};
    // Below the band, above it, negative, and NaN, for which every ordered comparison is false.
    for (const auto& [fa, fb] : {std::pair{100.0, 1000.0}, std::pair{1000.0, 21000.0}, std::pair{1000.0, -5.0},
                                 std::pair{std::nan(""), 1000.0}}) {
        const TwoToneResult r = measure_two_tones(s.view(), fa, fb, band);
        EXPECT_FALSE(r.valid);
        EXPECT_EQ(r.message, kTwoToneOutOfRange);
    }
    // The band admits 30000 Hz here, so only the axis end at 25550 Hz can refuse it.
    EXPECT_FALSE(measure_two_tones(s.view(), 1000.0, 30000.0, {200.0, 1e9}).valid);  // past the last point
    EXPECT_FALSE(measure_two_tones(DbSpectrum{}, 1000.0, 1300.0, band).valid);
}

}  // namespace
}  // namespace fmana
