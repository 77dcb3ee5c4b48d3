// SPDX-License-Identifier: Apache-2.0
#include "audio/crosstalk.hpp"

#include <fmana/audio_messages.hpp>
#include "tones/audio_spectrum.hpp"

#include <fmana/fmana.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace fmana {
namespace {

using test::Spectrum;

// The figures block lands on the crosstalk result area in one copy.
static_assert(sizeof(CrosstalkFigures) == sizeof(FmCrosstalkArea));

struct Tones {
    std::vector<double> frequency_hz;
    std::vector<double> level_db;
    [[nodiscard]] ChannelTones view() const {
        return {frequency_hz, level_db, static_cast<double>(frequency_hz.size())};
    }
};

CrosstalkResult run(const Spectrum& l, const Spectrum& r, const Tones& left, const Tones& right,
                    double window_db = 25.0, double tolerance_hz = 5.0) {
    return analyze_crosstalk(l.frequency_hz, l.level_db, r.level_db, left.view(), right.view(), window_db,
                             tolerance_hz);
}

// Left carries 1 kHz at full scale and 3 kHz leaking 50 dB down; right
// carries 3 kHz and 1 kHz leaking 40 dB down. Both tones read at the same
// point of both spectra, so window and scalloping cancel; 0.1 dB covers the
// noise, 80 dB below the weaker leak.
TEST(Crosstalk, LeaksReadTheirLevelDifference) {
    synth::ChannelSettings left;
    left.tones = {{1000.0, 1.0}, {3000.0, std::pow(10.0, -50.0 / 20.0)}};
    left.noise = {1e-6, 31, 0.0};
    synth::ChannelSettings right;
    right.tones = {{3000.0, 1.0}, {1000.0, 0.01}};
    right.noise = {1e-6, 31, 0.0};
    const synth::AudioSignal audio =
        synth::generate_audio(left, right, synth::PreEmphasis::none, test::kAudioRate_hz, test::kAudioSamples);
    const Spectrum l = test::analyze_audio(audio.left, 50.0);
    const Spectrum r = test::analyze_audio(audio.right, 50.0);
    const CrosstalkResult x = run(l, r, {{1000.0}, {-6.0}}, {{3000.0}, {-6.0}});
    ASSERT_EQ(x.outcome, CrosstalkOutcome::ok);
    ASSERT_EQ(x.figures.count, 2.0);
    EXPECT_EQ(x.figures.channel[0], kLeftChannel);
    EXPECT_EQ(x.figures.channel[1], kRightChannel);
    EXPECT_NEAR(x.figures.crosstalk_db[0], -40.0, 0.1);
    EXPECT_NEAR(x.figures.crosstalk_db[1], -50.0, 0.1);
    EXPECT_EQ(x.figures.max_level_db, -6.0);
}

class CrosstalkLists : public ::testing::Test {
protected:
    Spectrum l = test::flat_spectrum(1024, 10.0, -60.0);
    Spectrum r = test::flat_spectrum(1024, 10.0, -80.0);
};

TEST_F(CrosstalkLists, MergingAndLevelWindow) {
    struct Case {
        const char* what;
        Tones left, right;
        double window_db;
        std::vector<double> frequency_hz, channel;
    };
    const std::vector<Case> cases = {
        {"3 Hz apart: one tone on both", {{1000}, {0}}, {{1003}, {0}}, 20, {1000}, {-1}},
        {"6 Hz apart: two tones", {{1000}, {0}}, {{1006}, {0}}, 20, {1000, 1006}, {0, 1}},
        {"-25 dB lies outside a 20 dB window", {{1000, 2000}, {0, -15}}, {{3000}, {-25}}, 20, {1000, 2000}, {0, 0}},
        {"the window's sign is ignored", {{1000, 2000}, {0, -15}}, {{3000}, {-25}}, -20, {1000, 2000}, {0, 0}},
        {"right only", {{}, {}}, {{500, 700}, {-3, -4}}, 20, {500, 700}, {1, 1}},
        {"no level known: every tone", {{1000}, {-2e7}}, {{1004, 4000}, {-3e7, -5e7}}, 20, {1000, 4000}, {-1, 1}},
    };
    for (const Case& c : cases) {
        const CrosstalkResult x = run(l, r, c.left, c.right, c.window_db);
        ASSERT_EQ(x.outcome, CrosstalkOutcome::ok) << c.what;
        const auto n = static_cast<std::size_t>(x.figures.count);
        EXPECT_EQ(std::vector<double>(x.figures.frequency_hz.begin(), x.figures.frequency_hz.begin() + n),
                  c.frequency_hz)
            << c.what;
        EXPECT_EQ(std::vector<double>(x.figures.channel.begin(), x.figures.channel.begin() + n), c.channel) << c.what;
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ(x.figures.crosstalk_db[k], -20.0) << c.what;  // flat -60 and -80 dB spectra
        }
    }
}

TEST_F(CrosstalkLists, Failures) {
    CrosstalkResult x = run(l, r, {}, {});
    EXPECT_EQ(x.outcome, CrosstalkOutcome::no_channel_tone);
    EXPECT_EQ(x.message, kCrosstalkNoChannelTone);
    x = run(l, r, {{1000}, {0}}, {}, 0.0);  // a zero window admits nothing
    EXPECT_EQ(x.outcome, CrosstalkOutcome::no_test_tone);
    EXPECT_EQ(x.message, kCrosstalkNoTestTone);
    const ChannelTones nan_count{{}, {}, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(analyze_crosstalk(l.frequency_hz, l.level_db, r.level_db, nan_count, nan_count, 20, 5).outcome,
              CrosstalkOutcome::no_channel_tone);
}

// The list stops at 50 test tones on both merge paths (levels known or not).
TEST_F(CrosstalkLists, FiftyTestTonesAtMost) {
    for (const double level_db : {0.0, -2e7}) {
        Tones left;
        Tones right;
        for (int k = 0; k < 30; ++k) {
            left.frequency_hz.push_back(100.0 * (k + 1));
            left.level_db.push_back(level_db);
            right.frequency_hz.push_back(10000.0 + 100.0 * k);
            right.level_db.push_back(level_db);
        }
        const CrosstalkResult x = run(l, r, left, right);
        EXPECT_EQ(x.figures.count, 50.0) << level_db;
        EXPECT_EQ(x.figures.frequency_hz[49], 10000.0 + 100.0 * 19) << level_db;
    }
}

// Point lookup: a frequency on a point uses it, one between points the lower
// one. The search needs a point above the frequency, so the last point itself
// and anything past it keep 0 dB; spectra of 0 and 1 points read nothing.
TEST_F(CrosstalkLists, PointLookupAndSpectrumEnd) {
    for (std::size_t j = 0; j < l.points(); ++j) {
        l.level_db[j] = -static_cast<double>(j) / 100.0;  // a distinct difference at every point
    }
    const Tones tones{{1000.0, 1004.0, 5105.0, 5110.0, 1e9}, {0, 0, 0, 0, 0}};
    CrosstalkResult x = run(l, r, tones, {}, 20.0, 0.0);
    const auto expected = [&](std::size_t j) { return -std::fabs(l.level_db[j] - r.level_db[j]); };
    EXPECT_EQ(x.figures.crosstalk_db[0], expected(512 + 100));
    EXPECT_EQ(x.figures.crosstalk_db[1], expected(512 + 100));
    EXPECT_EQ(x.figures.crosstalk_db[2], expected(1022));  // 5100 Hz, below 5105 Hz
    EXPECT_NE(x.figures.crosstalk_db[2], 0.0);
    EXPECT_EQ(x.figures.crosstalk_db[3], 0.0);  // 5110 Hz: the last point
    EXPECT_EQ(x.figures.crosstalk_db[4], 0.0);
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}}) {
        const std::vector<double> axis(n, 0.0);
        const std::vector<double> levels(n, -10.0);
        x = analyze_crosstalk(axis, levels, levels, tones.view(), {}, 20.0, 5.0);
        EXPECT_EQ(x.outcome, CrosstalkOutcome::ok);
        EXPECT_EQ(x.figures.crosstalk_db[0], 0.0);
    }
}

TEST_F(CrosstalkLists, IdenticalSpectraReadZero) {
    const CrosstalkResult x = run(l, l, {{1000, 2000}, {0, -3}}, {{2000}, {-3}});
    ASSERT_EQ(x.figures.count, 2.0);
    EXPECT_EQ(x.figures.crosstalk_db[0], 0.0);
    EXPECT_EQ(x.figures.crosstalk_db[1], 0.0);
}

}  // namespace
}  // namespace fmana
