// SPDX-License-Identifier: Apache-2.0
// Tone detection of the spectrum operation: the tone search over the audio
// band of a freshly computed (weighted) spectrum, with rounded frequencies,
// the tones' prominences and a second selection of candidates.
//
// SpectrumToneBlock has the members and layout of the spectrum summary from
// tone_freq_hz to second_count, so the operation stores it with one block
// copy of sizeof(SpectrumToneBlock) bytes at the summary's tone_freq_hz.
#pragma once

#include "tones/tone_search.hpp"
#include "tones/tone_types.hpp"

#include <array>

namespace fmana {

struct SpectrumToneBlock {
    std::array<double, kMaxTones> frequency_hz{};  // rounded to the reporting step
    std::array<double, kMaxTones> level_db{};
    std::array<double, kMaxTones> prominence_db{};
    double count = 0.0;
    std::array<double, kMaxTones> second_frequency_hz{};  // candidates in scan order, rounded
    double second_count = 0.0;
};

static_assert(sizeof(SpectrumToneBlock) == 202 * sizeof(double));

struct ToneDetection {
    bool band_ok = false;  // false: the band is too narrow (kAudioBandTooNarrow), nothing searched
    SpectrumToneBlock tones;
};

/// Checks the band [aud_low_hz, aud_high_hz] against the point spacing
/// delta_hz, then searches it (the search clamps it to the spectrum) and
/// rounds each found frequency to a multiple of step_hz. An unwindowed
/// spectrum widens the peak-width limit to at least 10 RBW. When the band
/// never rises t1 above its minimum, the first frequency and first second
/// entry are -1 and the first level and prominence -100000, count 0.
[[nodiscard]] ToneDetection detect_spectrum_tones(const DbSpectrum& spectrum, double rbw_hz, double delta_hz,
                                                  double aud_low_hz, double aud_high_hz, ToneSearchSettings settings,
                                                  bool unwindowed, double step_hz, ToneSearchWork& work);

}  // namespace fmana
