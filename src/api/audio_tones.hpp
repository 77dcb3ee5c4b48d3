// SPDX-License-Identifier: Apache-2.0
// The tone lists of the audio entry points: the caller's tones (all of them,
// or one channel's), the tones the spectrum operation detected, and where
// each goes: the working parameters that the audio and crosstalk analyses
// read, and the tone list of a spectrum block of FmAnaRes.
#pragma once

#include "engine/blocks.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace fmana {

/// Level of a tone whose frequency the block does not cover.
inline constexpr double kNoToneLevel_db = -1e8;

/// Caller tones are used when their count is 1..29; otherwise the tones are detected.
inline constexpr int kMaxCallerTones = 29;

/// Channel selections of the caller's tones.
enum class ToneChannel { all, left, right };

/// A tone list of at most 50 frequencies (and levels, where known).
struct ToneList {
    std::size_t count = 0;
    std::array<double, kMaxTones> frequency_hz{};
    std::array<double, kMaxTones> level_db{};

    [[nodiscard]] std::span<const double> frequencies() const { return std::span(frequency_hz).first(count); }
    [[nodiscard]] std::span<const double> levels() const { return std::span(level_db).first(count); }
};

/// True when the caller gave a usable tone list (count 1..29).
[[nodiscard]] bool has_caller_tones(const FmAnaUserSettingsStruct& user);

/// The caller's tones of a channel, in the caller's order, levels
/// kNoToneLevel_db: all of them, or those marked for the left (0 or -1) or
/// the right channel (1 or -1). Empty without a usable list.
[[nodiscard]] ToneList caller_tones(const FmAnaUserSettingsStruct& user, ToneChannel channel);

/// The tones the last spectrum operation detected (at most 50).
[[nodiscard]] ToneList detected_tones(const SpectrumSummary& summary);

/// The level of the point at f_hz in a filled spectrum block: the first
/// point above f_hz when it lies within half a point spacing, else the one
/// before it; kNoToneLevel_db when no point lies above f_hz.
[[nodiscard]] double tone_level_in_block(const SpectrumBlock& block, double f_hz);

/// Writes the list into the block's tone list; with look_up the levels are
/// read from the block's spectrum instead.
void put_block_tones(SpectrumBlock& block, const ToneList& tones, bool look_up);

/// The caller's tones for the audio analysis: userToneFreq in ascending
/// order (equal values keep their order), userToneCount, and the search's
/// sort key -1.
void set_user_tones(ParamFields& working, const ToneList& tones);

/// The detected tones as the listed tones of the audio analysis.
void set_listed_tones(ParamFields& working, const ToneList& tones);

}  // namespace fmana
