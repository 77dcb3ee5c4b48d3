// SPDX-License-Identifier: Apache-2.0
// fmana — the texts the audio measurements report (header only).
//
// The engine writes them into the record's message exactly as written here,
// trailing blanks included, so a caller can tell one case from another by
// comparing (the CLI takes "no tone" for a result, not a failure). Each is a
// single constant with its length checked.
#pragma once

#include <string_view>

namespace fmana {

/// Single-tone analysis: no listed tone lies within two bins of the caller's target.
inline constexpr std::string_view kUserFrequencyNotFound = "User frequency not found in spectrum";
/// Audio entry points: no tone was detected and the caller gave none.
inline constexpr std::string_view kNoAudioTone = "No valid audio tone detected or obtained from input!";
/// Audio analysis of an unwindowed ("none") spectrum.
inline constexpr std::string_view kUnwindowedAudio = "Error: unwindowed FFT not supported in audio analysis!";
/// Two-tone analysis: a tone frequency outside the band or the spectrum.
inline constexpr std::string_view kTwoToneOutOfRange = "invalid signal frequency: out of specified or valid range!";
/// Crosstalk: neither channel has a tone.
inline constexpr std::string_view kCrosstalkNoChannelTone = "ERROR: must enter at least one valid audio frequency! ";
/// Crosstalk: no tone survives the level window.
inline constexpr std::string_view kCrosstalkNoTestTone =
    "crosstalk analysis: must specify at least one tone frequency! ";

static_assert(kUserFrequencyNotFound.size() == 36);
static_assert(kNoAudioTone.size() == 52);
static_assert(kUnwindowedAudio.size() == 54);
static_assert(kTwoToneOutOfRange.size() == 58);
static_assert(kCrosstalkNoChannelTone.size() == 54);
static_assert(kCrosstalkNoTestTone.size() == 62);

}  // namespace fmana
