// SPDX-License-Identifier: Apache-2.0
// Left/right crosstalk: merges the tone lists of the two channels into test
// tones, each marked with the channel that carries it, and reads how far the
// two spectra differ at each test tone.
//
// CrosstalkFigures has the layout of the crosstalk result area (152 f64), so
// the operation stores it with one block copy of sizeof(CrosstalkFigures).
#pragma once

#include "tones/tone_types.hpp"

#include <array>
#include <span>
#include <string_view>

namespace fmana {

/// Channel marks of a test tone.
inline constexpr double kLeftChannel = 0.0;
inline constexpr double kRightChannel = 1.0;
inline constexpr double kBothChannels = -1.0;
/// Start value of the strongest level: no level known.
inline constexpr double kNoLevel_db = -10000000.0;

struct CrosstalkFigures {
    std::array<double, kMaxTones> crosstalk_db{};  // -|left - right| at each test tone (<= 0)
    double count = 0.0;                            // test tones
    std::array<double, kMaxTones> frequency_hz{};
    std::array<double, kMaxTones> channel{};  // kLeftChannel, kRightChannel or kBothChannels
    double max_level_db = kNoLevel_db;        // strongest tone level of either channel
};

static_assert(sizeof(CrosstalkFigures) == 152 * sizeof(double));

enum class CrosstalkOutcome {
    ok,
    no_channel_tone,  // neither channel has a tone: kCrosstalkNoChannelTone
    no_test_tone,     // no tone survives the level window: kCrosstalkNoTestTone
};

struct CrosstalkResult {
    CrosstalkOutcome outcome = CrosstalkOutcome::ok;
    std::string_view message;
    CrosstalkFigures figures;
};

/// One channel's tone list; count is carried as a double (below 1: none) and
/// at most 50 and the spans' sizes are used.
struct ChannelTones {
    std::span<const double> frequency_hz;
    std::span<const double> level_db;
    double count = 0.0;
};

/// Test tones: left tones within window_db (its absolute value) of the
/// strongest level, then right tones likewise, a right tone within
/// tolerance_hz of a listed one marking it as both; without any level
/// (all below -1e7 dB) every tone is taken. At most 50 test tones. Each reads
/// the point at or below its frequency (searched upward from 0 Hz) in both
/// spectra; a tone above the last point keeps 0 dB.
[[nodiscard]] CrosstalkResult analyze_crosstalk(std::span<const double> frequency_hz,
                                                std::span<const double> left_level_db,
                                                std::span<const double> right_level_db, const ChannelTones& left,
                                                const ChannelTones& right, double window_db, double tolerance_hz);

}  // namespace fmana
