// SPDX-License-Identifier: Apache-2.0
#include "demod/deviation_stats.hpp"

#include <cmath>

namespace fmana {

// Gathers extremes and sums in one pass, then divides by the sample count; the mean is not removed
// from the RMS, so samples 1 and 3 give mean 2 and RMS sqrt(5).
DeviationStats deviation_stats(std::span<const double> samples_hz) {
    if (samples_hz.empty()) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    // Starting from a sample rather than 0 keeps the maximum of an all-negative signal negative.
    double max_hz = samples_hz[0];
    double min_hz = samples_hz[0];
    double sum = 0.0;
    double sum_squares = 0.0;
    for (const double value : samples_hz) {
        max_hz = value > max_hz ? value : max_hz;
        min_hz = value < min_hz ? value : min_hz;
        sum += value;
        sum_squares += value * value;
    }
    const double count = static_cast<double>(samples_hz.size());
    return {max_hz, min_hz, std::sqrt(sum_squares / count), sum / count};
}

}  // namespace fmana
