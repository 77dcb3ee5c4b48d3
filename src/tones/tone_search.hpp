// SPDX-License-Identifier: Apache-2.0
// The tone search: scans a band of a two-sided dB spectrum for peaks that
// stand out of the noise (sharp windowed peaks, isolated bins and broad
// rises) and returns up to 50 of them, strongest first by default.
#pragma once

#include "tones/tone_table.hpp"
#include "tones/tone_types.hpp"

#include <array>
#include <cstddef>

namespace fmana {

/// Settings of the search (the tone-search parameter slots; defaults are the
/// engine defaults).
struct ToneSearchSettings {
    double scan_rise_db = 10.0;        // t1: rise above the band minimum that starts the scan; peak height
    double keep_within_db = -1.0;      // t2: keep candidates within this of the strongest; <= 0 keeps all
    double floor_smoothing = 0.1;      // running noise floor: F <- (1 - a) F + a L
    double run_threshold_db = 10.0;    // prominence a broad rise needs
    double sort_key = 0.0;             // table sorted descending by column sort_key + 2 (2: level)
    double peak_width_factor = 100.0;  // a peak's bases lie closer than 2 * factor * RBW
    double slope_factor = 0.12;        // flank slope, relative to the steepest, that ends a flank
    double curvature_factor = 1.0;     // factor on the peak curvature in the search for its bases
};

/// Work buffers of one search: the candidate table and the sort's scratch
/// rows (about 72 KB; keep it out of the stack).
struct ToneSearchWork {
    std::array<ToneCandidate, kMaxToneCandidates> table{};
    std::array<ToneCandidate, kMaxToneCandidates> scratch{};
};

/// The tones found: count entries of the three lists in sort order, and a
/// second selection, the first 50 candidates in the order the scan found them
/// (ascending frequency, before the t2 window).
struct ToneSearchResult {
    std::size_t count = 0;
    std::array<double, kMaxTones> frequency_hz{};
    std::array<double, kMaxTones> level_db{};
    std::array<double, kMaxTones> prominence_db{};
    std::size_t second_count = 0;
    std::array<double, kMaxTones> second_frequency_hz{};
    std::size_t candidates = 0;  // rows of the table before the t2 window
};

/// First frequency, level and prominence of a search whose band never rises
/// t1 above its minimum (count 0).
inline constexpr double kNoScanFrequency_hz = -1.0;
inline constexpr double kNoScanLevel_db = -100000.0;

/// Searches [band_low_hz, band_high_hz] of spectrum. rbw_hz is the
/// analyzer's resolution bandwidth B, which scales the peak-width tests; the
/// point spacing is taken from the first two points. A band narrower than
/// 100 Hz, a spectrum of fewer than 3 points or a non-ascending axis gives
/// no tones; a band of fewer than 6 points gives its strongest point.
[[nodiscard]] ToneSearchResult search_tones(const DbSpectrum& spectrum, double rbw_hz, double band_low_hz,
                                            double band_high_hz, const ToneSearchSettings& settings,
                                            ToneSearchWork& work);

}  // namespace fmana
