// SPDX-License-Identifier: Apache-2.0
// The band the tone search works in: the width check that both the tone
// detection of the spectrum operation and the audio analysis apply to the
// caller's audio band before searching it, and the message they report when
// it fails.
#pragma once

#include <string_view>

namespace fmana {

/// Audio band narrower than the tone search can work with. Shown to callers
/// exactly as written.
inline constexpr std::string_view kAudioBandTooNarrow =
    "Error: param audFreqH < audFreqL + min(100,delta_freq*2) not allowed!";
static_assert(kAudioBandTooNarrow.size() == 69);

/// True when [low_hz, high_hz] is wide enough to search: both low + 100 Hz
/// and low + 2 delta_hz (delta: the point spacing) must not exceed high_hz.
/// When it fails, the message is kAudioBandTooNarrow.
[[nodiscard]] bool audio_band_wide_enough(double low_hz, double high_hz, double delta_hz);

}  // namespace fmana
