// SPDX-License-Identifier: Apache-2.0
// Types shared by the tone search and the audio tone measurements: the dB
// spectrum they read, the fixed list sizes and the rounding of reported
// frequencies.
#pragma once

#include "common/sizes.hpp"

#include <cstddef>
#include <span>

namespace fmana {

// Every tone list holds at most kMaxTones tones (common/sizes.hpp).
/// The tone search keeps at most this many candidate peaks.
inline constexpr std::size_t kMaxToneCandidates = 1500;
/// Largest spectrum the audio measurements are sized for.
inline constexpr std::size_t kMaxSpectrumPoints = kHalfArray;

/// A two-sided dB spectrum: points numbered from the most negative
/// frequency, zero frequency at index round_half_away(N/2) (0-based), the
/// axis ascending. N is the shorter of the two spans.
struct DbSpectrum {
    std::span<const double> frequency_hz;
    std::span<const double> level_db;

    [[nodiscard]] std::size_t points() const {
        return frequency_hz.size() < level_db.size() ? frequency_hz.size() : level_db.size();
    }
};

/// x rounded to a multiple of step_hz, halves away from zero (1002.5 Hz with
/// a 5 Hz step gives 1005 Hz). A step that is not positive and finite leaves
/// x unchanged rather than dividing by it.
[[nodiscard]] double round_to_step(double x, double step_hz);

/// A count carried as a double, truncated toward zero and limited to
/// [0, limit]; NaN counts as 0.
[[nodiscard]] std::size_t count_from(double value, std::size_t limit);

}  // namespace fmana
