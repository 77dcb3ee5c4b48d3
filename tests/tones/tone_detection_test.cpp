// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_detection.hpp"

#include "audio_spectrum.hpp"

#include <fmana/fmana.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace fmana {
namespace {

using test::Spectrum;

// The detection block lands on the summary's tone places in one copy.
static_assert(sizeof(SpectrumToneBlock) ==
              offsetof(SpectrumSummary, second_count) + sizeof(double) - offsetof(SpectrumSummary, tone_freq_hz));
static_assert(offsetof(SpectrumToneBlock, prominence_db) ==
              offsetof(SpectrumSummary, tone_prominence_db) - offsetof(SpectrumSummary, tone_freq_hz));
static_assert(offsetof(SpectrumToneBlock, count) ==
              offsetof(SpectrumSummary, tone_count) - offsetof(SpectrumSummary, tone_freq_hz));
static_assert(offsetof(SpectrumToneBlock, second_frequency_hz) ==
              offsetof(SpectrumSummary, second_freq_hz) - offsetof(SpectrumSummary, tone_freq_hz));

class ToneDetectionTest : public ::testing::Test {
protected:
    std::unique_ptr<ToneSearchWork> work = std::make_unique<ToneSearchWork>();

    ToneDetection detect(const Spectrum& s, double low_hz, double high_hz, bool unwindowed = false,
                         ToneSearchSettings settings = {}) {
        return detect_spectrum_tones(s.view(), s.rbw_hz, s.bin_width_hz, low_hz, high_hz, settings, unwindowed, 5.0,
                                     *work);
    }
};

TEST_F(ToneDetectionTest, GeneratedTonesWithRoundedFrequencies) {
    synth::ChannelSettings channel;
    channel.tones = {{1000.0, 1.0}, {6000.0, 0.1}};
    channel.noise = {1e-3, 29, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), 20.0);
    const ToneDetection d = detect(s, 200.0, 20000.0);
    ASSERT_TRUE(d.band_ok);
    ASSERT_EQ(d.tones.count, 2.0);
    EXPECT_EQ(d.tones.frequency_hz[0], 1000.0);  // found within a 5.9 Hz point, reported on the 5 Hz step
    EXPECT_EQ(d.tones.frequency_hz[1], 6000.0);
    EXPECT_NEAR(d.tones.level_db[1] - d.tones.level_db[0], -20.0, 1.0);  // scalloping of either peak < 0.5 dB
    EXPECT_GT(d.tones.prominence_db[1], 30.0);
    EXPECT_EQ(d.tones.second_count, 2.0);
}

// Reported frequencies: halves go away from zero on the 5 Hz step.
TEST_F(ToneDetectionTest, ReportedFrequencyRounding) {
    struct Case {
        double peak_hz, reported_hz;
    };
    for (const Case c : {Case{997.4, 995.0}, Case{997.5, 1000.0}, Case{1002.4, 1000.0}, Case{1002.5, 1005.0}}) {
        // 40 points up to the peak, so the (symmetric) peak lies on a point at peak_hz.
        Spectrum s = test::flat_spectrum(1024, c.peak_hz / 40.0, -100.0);
        test::add_peak(s, c.peak_hz, 0.0);
        ASSERT_DOUBLE_EQ(s.frequency_hz[512 + 40], c.peak_hz);
        const ToneDetection d = detect(s, 200.0, 10000.0);
        ASSERT_EQ(d.tones.count, 1.0) << c.peak_hz;
        EXPECT_EQ(d.tones.frequency_hz[0], c.reported_hz) << c.peak_hz;
        EXPECT_EQ(d.tones.second_frequency_hz[0], c.reported_hz) << c.peak_hz;
    }
}

TEST_F(ToneDetectionTest, NarrowBandIsRefusedAndFlatBandMarked) {
    Spectrum s = test::flat_spectrum(1024, 100.0, -100.0);
    EXPECT_FALSE(detect(s, 1000.0, 1099.0).band_ok);
    EXPECT_FALSE(detect(s, 1000.0, 1150.0).band_ok);  // 2 delta = 200 Hz
    const ToneDetection d = detect(s, 200.0, 20000.0);
    ASSERT_TRUE(d.band_ok);
    EXPECT_EQ(d.tones.count, 0.0);
    EXPECT_EQ(d.tones.frequency_hz[0], -1.0);
    EXPECT_EQ(d.tones.second_frequency_hz[0], -1.0);
    EXPECT_EQ(d.tones.level_db[0], -100000.0);
    EXPECT_EQ(d.tones.prominence_db[0], -100000.0);
}

// A peak whose skirt spans 26 points = 13 RBW: too wide for a peak-width
// factor of 4 (8 RBW), accepted on an unwindowed spectrum, where the factor
// is raised to 10 (20 RBW).
TEST_F(ToneDetectionTest, UnwindowedSpectraAllowWiderPeaks) {
    Spectrum s = test::flat_spectrum(2048, 10.0, -100.0);
    test::add_peak(s, 3000.0, 0.0, 5.0, 13);
    ToneSearchSettings settings;
    settings.peak_width_factor = 4.0;
    EXPECT_EQ(detect(s, 200.0, 9000.0, false, settings).tones.count, 0.0);
    const ToneDetection d = detect(s, 200.0, 9000.0, true, settings);
    ASSERT_EQ(d.tones.count, 1.0);
    EXPECT_EQ(d.tones.frequency_hz[0], 3000.0);
}

}  // namespace
}  // namespace fmana
