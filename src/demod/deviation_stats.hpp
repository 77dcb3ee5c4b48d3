// SPDX-License-Identifier: Apache-2.0
// Deviation statistics of a demodulated multiplex signal.
#pragma once

#include <span>

namespace fmana {

struct DeviationStats {
    double max_hz;
    double min_hz;
    double rms_hz;   // square root of the mean of the squared samples
    double mean_hz;  // the carrier's frequency offset
};

/// Maximum, minimum, RMS and mean of samples (Hz); all zero when empty.
[[nodiscard]] DeviationStats deviation_stats(std::span<const double> samples_hz);

}  // namespace fmana
