// SPDX-License-Identifier: Apache-2.0
#include "audio/single_tone.hpp"

#include <fmana/audio_messages.hpp>
#include "tones/audio_spectrum.hpp"

#include <fmana/fmana.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace fmana {
namespace {

using test::Spectrum;

// The lists block copies onto the result area's harmonic_count ..
// nonharmonic_level_db stretch.
static_assert(sizeof(HarmonicLists) == offsetof(FmAudioArea, nonharmonic_level_db) +
                                           sizeof(FmAudioArea::nonharmonic_level_db) -
                                           offsetof(FmAudioArea, harmonic_count));
static_assert(offsetof(HarmonicLists, harmonic_level_db) ==
              offsetof(FmAudioArea, harmonic_level_db) - offsetof(FmAudioArea, harmonic_count));
static_assert(offsetof(HarmonicLists, harmonic_number_minus_one) ==
              offsetof(FmAudioArea, harmonic_number_minus_one) - offsetof(FmAudioArea, harmonic_count));
static_assert(offsetof(HarmonicLists, nonharmonic_count) ==
              offsetof(FmAudioArea, nonharmonic_count) - offsetof(FmAudioArea, harmonic_count));
static_assert(offsetof(HarmonicLists, nonharmonic_freq_hz) ==
              offsetof(FmAudioArea, nonharmonic_freq_hz) - offsetof(FmAudioArea, harmonic_count));

class SingleTone : public ::testing::Test {
protected:
    std::unique_ptr<ToneSearchWork> work = std::make_unique<ToneSearchWork>();
    SingleToneSettings settings;

    SingleToneResult run(const Spectrum& s, const std::vector<double>& freq_hz, const std::vector<double>& level_db) {
        settings.rbw_hz = s.rbw_hz;
        settings.measure.noise_bw_hz = s.noise_bw_hz;
        settings.measure.bin_width_hz = s.bin_width_hz;
        return measure_single_tone(s.view(), freq_hz, level_db, settings, *work);
    }
};

// 2nd and 3rd harmonics at -40 and -46.02 dB: THD = 10 log10(1e-4 + 2.5e-5)
// = -39.03 dB. All three tones sit on point centres, where the peak levels
// the list carries are exact; 0.2 dB covers the noise floor, about -90 dB
// per point (loud enough to bury the window's sidelobes, 92 dB down).
TEST_F(SingleTone, ThdOfTwoKnownHarmonics) {
    const double df_hz = test::kAudioRate_hz / 2048.0;  // RBW 50 Hz gives 2048 points
    synth::ChannelSettings channel;
    channel.harmonics = {{43.0 * df_hz, {1.0, 0.01, std::pow(10.0, -46.02 / 20.0)}}};
    channel.noise = {1e-3, 17, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), 50.0);
    const SingleToneResult r = run(s, {}, {});  // the search supplies the list
    EXPECT_EQ(r.outcome, SingleToneOutcome::found);
    EXPECT_NEAR(r.fundamental_hz, 43.0 * df_hz, 1e-3 * df_hz);  // noise makes the peak barely asymmetric
    EXPECT_NEAR(r.fundamental_level_db, 20.0 * std::log10(0.5), 0.01);
    EXPECT_NEAR(r.thd_db, -39.03, 0.2);
    ASSERT_EQ(r.lists.harmonic_count, 2.0);
    EXPECT_NEAR(r.lists.harmonic_freq_hz[0], 86.0 * df_hz, 1e-2 * df_hz);
    EXPECT_NEAR(r.lists.harmonic_freq_hz[1], 129.0 * df_hz, 1e-2 * df_hz);
    EXPECT_EQ(r.lists.harmonic_number_minus_one[0], 1.0);
    EXPECT_EQ(r.lists.harmonic_number_minus_one[1], 2.0);
    EXPECT_NEAR(r.lists.harmonic_level_db[0] - r.fundamental_level_db, -40.0, 0.05);
    EXPECT_NEAR(r.lists.harmonic_level_db[1] - r.fundamental_level_db, -46.02, 0.05);
    EXPECT_EQ(r.lists.nonharmonic_count, 0.0);
    EXPECT_EQ(r.nonharmonic_db, -std::numeric_limits<double>::infinity());
    // The harmonics lie outside the fundamental's region, so they count with
    // the noise (55 dB down) in both SNR and SINAD, which end near -THD.
    EXPECT_NEAR(r.snr_db, 39.03, 0.2);
    EXPECT_NEAR(r.sinad_db, 39.03, 0.2);
}

// The target's tone within 2 df is found; the reported level is then the
// listed (peak) level. Without a match the tone is measured at the target
// and the level is the integrated one: -3.01 dB for a unit sine, not -6.02.
TEST_F(SingleTone, TargetFoundOrMeasuredWhereItWasAsked) {
    synth::ChannelSettings channel;
    channel.tones = {{1000.0, 1.0}};
    channel.noise = {1e-3, 19, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), 50.0);
    settings.target_hz = 1000.0;
    SingleToneResult r = run(s, {1003.0, 3000.0}, {-6.5, -60.0});
    EXPECT_EQ(r.outcome, SingleToneOutcome::found);
    EXPECT_EQ(r.fundamental_hz, 1003.0);
    EXPECT_EQ(r.fundamental_level_db, -6.5);
    EXPECT_TRUE(r.message.empty());

    r = run(s, {3000.0}, {-60.0});
    EXPECT_EQ(r.outcome, SingleToneOutcome::target_not_found);
    EXPECT_EQ(r.message, kUserFrequencyNotFound);
    EXPECT_EQ(r.fundamental_hz, 1000.0);
    EXPECT_NEAR(r.fundamental_level_db, 10.0 * std::log10(0.5), 0.1);
    EXPECT_GT(r.snr_db, 50.0);  // 1e-3 noise over 200 Hz .. 20 kHz: about 55 dB
}

// Lists on a flat spectrum: the list logic alone.
class SingleToneList : public SingleTone {
protected:
    Spectrum s = test::flat_spectrum(4096, 2.0, -120.0);
};

TEST_F(SingleToneList, TargetMatchNeedsTwoPoints) {
    settings.target_hz = 1000.0;
    EXPECT_EQ(run(s, {1003.0}, {-6.0}).outcome, SingleToneOutcome::found);  // 3 Hz <= 2 * 2 Hz
    s = test::flat_spectrum(4096, 1.0, -120.0);
    EXPECT_EQ(run(s, {1003.0}, {-6.0}).outcome, SingleToneOutcome::target_not_found);
}

// Only the filled slots are searched: a 3 Hz target is 3 Hz from an empty
// slot's 0 Hz but 997 Hz from the one listed tone.
TEST_F(SingleToneList, EmptySlotsAreNeverTheNearestTone) {
    settings.target_hz = 3.0;
    const SingleToneResult r = run(s, {1000.0}, {-6.0});
    EXPECT_EQ(r.outcome, SingleToneOutcome::target_not_found);
    EXPECT_EQ(r.fundamental_hz, 3.0);
}

TEST_F(SingleToneList, NoToneAtAllIsItsOwnOutcome) {
    const SingleToneResult r = run(s, {}, {});  // the search finds nothing on a flat spectrum
    EXPECT_EQ(r.outcome, SingleToneOutcome::no_tone);
    EXPECT_EQ(r.snr_db, kUnmeasured_db);
    EXPECT_EQ(r.lists.harmonic_count, 0.0);
}

struct SortCase {
    const char* what;
    std::vector<double> freq_hz;  // the first tone is the fundamental
    std::vector<double> expected_harmonic_hz;
    std::vector<double> expected_number_minus_one;
    std::vector<double> expected_other_hz;
};

TEST_F(SingleToneList, HarmonicsAndOtherTones) {
    const std::vector<SortCase> cases = {
        {"2000.5 Hz is harmonic 2", {1000.0, 2000.5}, {2000.5}, {1.0}, {}},
        {"1400 Hz is near the fundamental", {1000.0, 1400.0}, {}, {}, {1400.0}},
        {"2.5 kHz is between harmonics", {1000.0, 2500.0}, {}, {}, {2500.0}},
        {"3012 Hz is out of tolerance 3 * 5 Hz", {1000.0, 3016.0}, {}, {}, {3016.0}},
        {"the closer candidate for harmonic 3 wins",
         {1000.0, 3008.0, 3002.0, 3005.0},
         {3002.0},
         {2.0},
         {3008.0, 3005.0}},
        {"within tolerance of the fundamental: skipped", {1000.0, 1004.0, 2000.0}, {2000.0}, {1.0}, {}},
    };
    for (const SortCase& c : cases) {
        const std::vector<double> levels(c.freq_hz.size(), -40.0);
        const SingleToneResult r = run(s, c.freq_hz, levels);
        const auto h = static_cast<std::size_t>(r.lists.harmonic_count);
        const auto o = static_cast<std::size_t>(r.lists.nonharmonic_count);
        EXPECT_EQ(std::vector<double>(r.lists.harmonic_freq_hz.begin(), r.lists.harmonic_freq_hz.begin() + h),
                  c.expected_harmonic_hz)
            << c.what;
        EXPECT_EQ(std::vector<double>(r.lists.harmonic_number_minus_one.begin(),
                                      r.lists.harmonic_number_minus_one.begin() + h),
                  c.expected_number_minus_one)
            << c.what;
        EXPECT_EQ(std::vector<double>(r.lists.nonharmonic_freq_hz.begin(), r.lists.nonharmonic_freq_hz.begin() + o),
                  c.expected_other_hz)
            << c.what;
    }
}

// maxH 10, f0 5 kHz, N df = 48 kHz: floor(9.6) - 1 = 8 harmonics at most.
TEST_F(SingleToneList, HarmonicCountIsLimitedBySpectrumSpan) {
    s = test::flat_spectrum(4800, 10.0, -120.0);
    std::vector<double> freq_hz = {5000.0};
    for (int h = 2; h <= 10; ++h) {
        freq_hz.push_back(5000.0 * h);
    }
    const std::vector<double> levels(freq_hz.size(), -50.0);
    const SingleToneResult r = run(s, freq_hz, levels);
    EXPECT_EQ(r.lists.harmonic_count, 8.0);
    EXPECT_EQ(r.lists.nonharmonic_count, 1.0);
    EXPECT_EQ(r.lists.nonharmonic_freq_hz[0], 50000.0);
    // THD from the listed levels: 8 harmonics at -50 dB below a -50 dB fundamental.
    EXPECT_NEAR(r.thd_db, 10.0 * std::log10(8.0), 1e-9);
}

TEST_F(SingleToneList, ReportedListsRoundToTheStep) {
    const SingleToneResult r = run(s, {1000.0, 2002.4, 2502.5}, {-6.0, -40.0, -50.0});
    const HarmonicLists rounded = rounded_to_step(r.lists, 5.0);
    EXPECT_EQ(rounded.harmonic_freq_hz[0], 2000.0);
    EXPECT_EQ(rounded.nonharmonic_freq_hz[0], 2505.0);
    EXPECT_EQ(rounded.harmonic_level_db[0], -40.0);
}

// A fundamental in the last points of the spectrum with the band edge past
// them, and listed tones beyond the axis.
TEST_F(SingleToneList, FundamentalAtTheSpectrumEnd) {
    for (const std::size_t points : {std::size_t{4096}, std::size_t{16}, std::size_t{2}}) {
        s = test::flat_spectrum(points, 2.0, -120.0);
        const double top_hz = s.frequency_hz.back();
        s.level_db.back() = -10.0;
        settings.measure.band_low_hz = 0.0;
        settings.measure.band_high_hz = 1e9;
        const SingleToneResult r = run(s, {top_hz, 2.0 * top_hz, 1e12}, {-10.0, -50.0, -60.0});
        EXPECT_EQ(r.fundamental_hz, top_hz) << points;
        EXPECT_LE(r.lists.harmonic_count + r.lists.nonharmonic_count, 2.0) << points;
    }
}

}  // namespace
}  // namespace fmana
