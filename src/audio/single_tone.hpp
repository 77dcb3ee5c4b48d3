// SPDX-License-Identifier: Apache-2.0
// The single-tone analysis: picks a fundamental from a tone list, measures
// it against the noise of the band, and sorts the other tones into harmonics
// and non-harmonic tones, giving THD.
//
// Copying a SingleToneResult into the audio result area (FmAudioArea):
//   sinad_db, snr_db, thd_db, nonharmonic_db  -> fields of the same names
//   fundamental_hz (rounded to the reporting step)  -> tone_freq_hz[0]
//   fundamental_level_db                      -> signal_level_db
//   1.0                                       -> single_tone_marker
//   10^(-snr_db/20)                           -> noise_to_signal_ratio
//   lists                                     -> harmonic_count .. nonharmonic_level_db,
//        one block copy of sizeof(HarmonicLists) bytes: HarmonicLists has the
//        members of that stretch of the area in the same order and layout.
//        Round the frequencies first with rounded_to_step().
// outcome and message stay out of the area.
#pragma once

#include "audio/tone_measure.hpp"
#include "tones/tone_search.hpp"
#include "tones/tone_types.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace fmana {

/// Value of a level or ratio that was not measured.
inline constexpr double kUnmeasured_db = -100.0;

/// Harmonic and non-harmonic tone lists, counts carried as doubles so the
/// block has the layout of the result area's lists.
struct HarmonicLists {
    double harmonic_count = 0.0;
    std::array<double, kMaxTones> harmonic_freq_hz{};
    std::array<double, kMaxTones> harmonic_level_db = filled(kUnmeasured_db);
    std::array<double, kMaxTones> harmonic_number_minus_one{};  // the 2nd harmonic is stored as 1
    double nonharmonic_count = 0.0;
    std::array<double, kMaxTones> nonharmonic_freq_hz{};
    std::array<double, kMaxTones> nonharmonic_level_db = filled(kUnmeasured_db);

    static constexpr std::array<double, kMaxTones> filled(double value) {
        std::array<double, kMaxTones> a{};
        a.fill(value);
        return a;
    }
};

static_assert(sizeof(HarmonicLists) == 252 * sizeof(double));

/// The lists with every frequency rounded to a multiple of step_hz.
[[nodiscard]] HarmonicLists rounded_to_step(const HarmonicLists& lists, double step_hz);

enum class SingleToneOutcome {
    found,             // fundamental from the list (the target's nearest tone, or the first tone)
    target_not_found,  // no listed tone within 2 df of the target: measured at the target (message set)
    no_tone,           // no target and no tone in the list or the search: nothing measured
};

struct SingleToneResult {
    double sinad_db = kUnmeasured_db;
    double snr_db = kUnmeasured_db;
    double thd_db = kUnmeasured_db;          // harmonic power relative to the fundamental
    double nonharmonic_db = kUnmeasured_db;  // non-harmonic tone power relative to the fundamental
    double fundamental_hz = 0.0;
    double fundamental_level_db = kUnmeasured_db;
    HarmonicLists lists;
    SingleToneOutcome outcome = SingleToneOutcome::found;
    std::string_view message;  // kUserFrequencyNotFound with target_not_found, else empty
};

struct SingleToneSettings {
    double target_hz = 0.0;       // >= 1: the fundamental is the listed tone nearest to it
    double tolerance_hz = 5.0;    // fundamental and harmonic frequency tolerance
    double max_harmonics = 10.0;  // largest harmonic count
    double rbw_hz = 0.0;          // B of the analyzer, for the search
    ToneMeasureSettings measure;  // W, df, region width and the (clamped) band
    ToneSearchSettings search;    // used when the list is empty; its t2 is ignored (all kept)
};

/// Analyses the spectrum with the tone list listed_freq_hz / listed_level_db
/// (the first min(sizes, 50) entries; an empty list runs the tone search over
/// the band). Harmonic numbers are frequency / fundamental rounded; a tone
/// within tolerance_hz * h of h * f0 (h >= 2, not below 1.5 f0) is harmonic h,
/// the closest one when two compete. THD and the non-harmonic ratio use the
/// listed levels.
[[nodiscard]] SingleToneResult measure_single_tone(const DbSpectrum& spectrum, std::span<const double> listed_freq_hz,
                                                   std::span<const double> listed_level_db,
                                                   const SingleToneSettings& settings, ToneSearchWork& work);

}  // namespace fmana
