// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_search.hpp"

#include "audio_spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace fmana {
namespace {

using test::Spectrum;

class ToneSearch : public ::testing::Test {
protected:
    std::unique_ptr<ToneSearchWork> work = std::make_unique<ToneSearchWork>();
    ToneSearchSettings settings;

    ToneSearchResult search(const Spectrum& s, double low_hz, double high_hz) {
        return search_tones(s.view(), s.rbw_hz, low_hz, high_hz, settings, *work);
    }
};

// The noise is loud enough (about -90 dB per point) to bury the window's
// sidelobes (92 dB below a peak), which would otherwise be found as tones.
constexpr double kNoiseRms = 1e-3;

// Three generated tones 20 dB apart: each found once, strongest first,
// within one point of its frequency, at its level.
TEST_F(ToneSearch, FindsGeneratedTonesStrongestFirst) {
    synth::ChannelSettings channel;
    channel.tones = {{3000.0, 0.1}, {1000.0, 1.0}, {7020.0, 0.01}};
    channel.noise = {kNoiseRms, 7, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), 50.0);
    const ToneSearchResult r = search(s, 200.0, 20000.0);
    ASSERT_EQ(r.count, 3U);
    const std::array<double, 3> frequency_hz = {1000.0, 3000.0, 7020.0};
    for (std::size_t k = 0; k < 3; ++k) {
        // A real sine of amplitude a reads 20 log10(a/2) at its peak; the peak
        // point lies within half a point of the tone, where the
        // Blackman-Harris main lobe (over two points wide) loses under 1 dB.
        const double expected_db = 20.0 * std::log10(0.5) - 20.0 * static_cast<double>(k);
        EXPECT_NEAR(r.frequency_hz[k], frequency_hz[k], s.bin_width_hz) << k;
        EXPECT_NEAR(r.level_db[k], expected_db, 1.0) << k;
        EXPECT_GT(r.prominence_db[k], 35.0) << k;  // the floor lies 40 dB below the weakest tone
    }
    // The second selection holds the candidates in scan order: ascending frequency.
    ASSERT_EQ(r.second_count, 3U);
    EXPECT_NEAR(r.second_frequency_hz[0], 1000.0, s.bin_width_hz);
    EXPECT_NEAR(r.second_frequency_hz[2], 7020.0, s.bin_width_hz);
}

// A tone on a point centre is symmetric about it: reported there, to within
// the slight asymmetry the noise gives the peak.
TEST_F(ToneSearch, ToneOnAPointIsReportedAtThatPoint) {
    synth::ChannelSettings channel;
    const double df_hz = test::kAudioRate_hz / 2048.0;  // RBW 50 Hz gives 2048 points
    channel.tones = {{43.0 * df_hz, 1.0}};
    channel.noise = {kNoiseRms, 3, 0.0};
    const Spectrum s = test::analyze_audio(test::audio(channel), 50.0);
    ASSERT_DOUBLE_EQ(s.bin_width_hz, df_hz);
    const ToneSearchResult r = search(s, 200.0, 20000.0);
    ASSERT_EQ(r.count, 1U);
    EXPECT_NEAR(r.frequency_hz[0], 43.0 * df_hz, 1e-3 * df_hz);
    EXPECT_NEAR(r.level_db[0], 20.0 * std::log10(0.5), 0.01);  // on the point: no scalloping loss
}

// The centre of an asymmetric peak: the -25 dB point interpolated on the
// lower flank at 7171.875 Hz, midpoint 7523.4375 Hz, blend 0.4/0.6 with the
// peak point 7500 Hz.
TEST_F(ToneSearch, AsymmetricPeakBlendsPeakAndFlankCentre) {
    Spectrum s = test::flat_spectrum(128, 187.5, -100.0);
    s.rbw_hz = 375.0;
    const std::size_t q = 64 + 40;  // 7500 Hz
    const std::array<double, 7> peak_db = {-60, -30, -10, 0, -5, -25, -60};
    for (std::size_t k = 0; k < peak_db.size(); ++k) {
        s.level_db[q - 3 + k] = peak_db[k];
    }
    ASSERT_EQ(s.frequency_hz[q], 7500.0);
    const ToneSearchResult r = search(s, 200.0, 11000.0);
    ASSERT_EQ(r.count, 1U);
    EXPECT_DOUBLE_EQ(r.frequency_hz[0], 7514.0625);
    EXPECT_EQ(r.level_db[0], 0.0);
    EXPECT_EQ(r.prominence_db[0], 100.0);
}

TEST_F(ToneSearch, BandsTooNarrowOrFlat) {
    Spectrum s = test::flat_spectrum(1024, 50.0, -100.0);
    test::add_peak(s, 1100.0, -10.0);
    // Narrower than 100 Hz: nothing, and the lists stay cleared.
    ToneSearchResult r = search(s, 1000.0, 1099.0);
    EXPECT_EQ(r.count, 0U);
    EXPECT_EQ(r.frequency_hz[0], 0.0);
    // 1000 .. 1200 Hz holds 5 points: the strongest point alone.
    r = search(s, 1000.0, 1200.0);
    ASSERT_EQ(r.count, 1U);
    EXPECT_EQ(r.frequency_hz[0], 1100.0);
    EXPECT_EQ(r.level_db[0], -10.0);
    // A band that never rises t1 above its minimum: the no-scan markers.
    r = search(test::flat_spectrum(1024, 50.0, -100.0), 200.0, 20000.0);
    EXPECT_EQ(r.count, 0U);
    EXPECT_EQ(r.frequency_hz[0], kNoScanFrequency_hz);
    EXPECT_EQ(r.level_db[0], kNoScanLevel_db);
}

TEST_F(ToneSearch, LevelWindowAndSortKey) {
    Spectrum s = test::flat_spectrum(2048, 25.0, -120.0);
    test::add_peak(s, 1000.0, 0.0);
    test::add_peak(s, 3000.0, -20.0);
    test::add_peak(s, 5000.0, -40.0);
    ToneSearchResult r = search(s, 200.0, 20000.0);
    ASSERT_EQ(r.count, 3U);
    settings.keep_within_db = 25.0;  // drops the -40 dB tone
    r = search(s, 200.0, 20000.0);
    ASSERT_EQ(r.count, 2U);
    EXPECT_EQ(r.frequency_hz[1], 3000.0);
    EXPECT_EQ(r.second_count, 3U);  // the second selection is taken before the window
    // Sort key -1 ranks by frequency, descending (the setting used with caller tones).
    settings.keep_within_db = -1.0;
    settings.sort_key = -1.0;
    r = search(s, 200.0, 20000.0);
    ASSERT_EQ(r.count, 3U);
    EXPECT_EQ(r.frequency_hz[0], 5000.0);
    EXPECT_EQ(r.frequency_hz[2], 1000.0);
    settings.sort_key = 1.0;  // column 3, prominence
    r = search(s, 200.0, 20000.0);
    EXPECT_EQ(r.frequency_hz[0], 1000.0);
}

TEST_F(ToneSearch, CandidateTableStopsAt1500) {
    Spectrum s = test::flat_spectrum(32768, 1.0, -100.0);
    for (double f = 300.0; f < 16000.0; f += 8.0) {
        test::add_peak(s, f, -20.0, 30.0, 2);
    }
    const ToneSearchResult r = search(s, 200.0, 16380.0);
    EXPECT_EQ(r.candidates, kMaxToneCandidates);
    EXPECT_EQ(r.count, kMaxTones);
    EXPECT_EQ(r.second_count, kMaxTones);
}

// Bands whose upper edge lies at or past the last point, with peaks in the
// last few points: the walks reach the spectrum end and must stay in it
// (the arrays are exactly N long, so the sanitizer sees any read past them).
TEST_F(ToneSearch, WalksAtTheSpectrumEndStayInside) {
    struct Case {
        std::size_t points;
        double df_hz;
        std::size_t peak_from_end;  // 1: the last point
        double high_hz;
    };
    for (const Case c : {Case{64, 500.0, 1, 1e9}, Case{64, 500.0, 2, 15500.0}, Case{64, 500.0, 4, 15000.0},
                         Case{256, 100.0, 3, 1e300}, Case{32768, 1.0, 8, 16383.0}, Case{16, 1000.0, 2, 7000.0},
                         Case{8, 1000.0, 1, 1e9}, Case{3, 1000.0, 1, 1e9}}) {
        Spectrum s = test::flat_spectrum(c.points, c.df_hz, -100.0);
        const std::size_t top = c.points - c.peak_from_end;
        for (std::size_t k = 0; k < 4 && k <= top; ++k) {
            s.level_db[top - k] = -10.0 - 20.0 * static_cast<double>(k);
        }
        for (const double t1 : {10.0, 0.0}) {
            settings.scan_rise_db = t1;
            const ToneSearchResult r = search(s, 0.0, c.high_hz);
            EXPECT_LE(r.count, kMaxTones);
            for (std::size_t k = 0; k < r.count; ++k) {
                EXPECT_GE(r.frequency_hz[k], s.frequency_hz.front()) << c.points;
                EXPECT_LE(r.frequency_hz[k], s.frequency_hz.back()) << c.points;
            }
        }
    }
}

TEST_F(ToneSearch, BadSpectraGiveNoTones) {
    Spectrum s = test::flat_spectrum(64, 100.0, -100.0);
    test::add_peak(s, 1000.0, 0.0, 20.0, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(search(s, nan, 20000.0).count, 0U);
    EXPECT_EQ(search(s, 0.0, nan).count, 0U);
    EXPECT_EQ(search_tones(DbSpectrum{}, 1.0, 0.0, 1e4, settings, *work).count, 0U);
    std::vector<double> backwards(s.frequency_hz.rbegin(), s.frequency_hz.rend());
    EXPECT_EQ(search_tones({backwards, s.level_db}, 1.0, 0.0, 1e4, settings, *work).count, 0U);
    std::fill(s.level_db.begin(), s.level_db.end(), nan);
    EXPECT_EQ(search(s, 0.0, 5000.0).count, 0U);
}

}  // namespace
}  // namespace fmana
