// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/soft_quality.hpp"

#include <cmath>
#include <cstddef>

namespace fmana {

// Works in two passes, first the means by sign, then the rescaling in place. For 3, 1, -1, -1 the
// means are 2 and -1, middle 0.5 and scale 1.5, giving 1.67, 0.33, -1, -1 and about -6.5 dB.
double rds_normalise_soft(std::span<double> soft) {
    double positive_sum = 0.0;
    double other_sum = 0.0;
    std::size_t positives = 0;
    for (const double v : soft) {
        if (v > 0.0) {
            positive_sum += v;
            ++positives;
        } else {
            other_sum += v;
        }
    }
    const std::size_t others = soft.size() - positives;
    const double p = positives > 0 ? positive_sum / static_cast<double>(positives) : 0.0;
    const double q = others > 0 ? other_sum / static_cast<double>(others) : 0.0;
    double middle = 0.0;
    double scale = 0.0;
    if (positives > 0 && others > 0) {
        middle = (p + q) / 2.0;
        // Both means lie equally far from the middle, so this equals (p - q) / 2.
        scale = std::sqrt(((p - middle) * (p - middle) + (q - middle) * (q - middle)) / 2.0);
    } else {
        scale = positives > 0 ? p : -q;  // one side only: its mean magnitude
    }
    // Also catches an empty span, before the division by its size below.
    if (!(scale > 0.0)) {
        return 0.0;
    }
    double error_power = 0.0;
    for (double& v : soft) {
        // Taken before v is overwritten, because the shift can flip a small value's sign. Zero
        // counts as -1.
        const double target = v > 0.0 ? 1.0 : -1.0;
        v = (v - middle) / scale;
        error_power += (v - target) * (v - target);
    }
    return 10.0 * std::log10(error_power / static_cast<double>(soft.size()));
}

}  // namespace fmana
