// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_types.hpp"

#include "common/numeric.hpp"

#include <cmath>

namespace fmana {

// Rounds frequencies to a step and turns doubles into bounded counts, with guards ahead of the
// division and the cast.
double round_to_step(double x, double step_hz) {
    if (!(step_hz > 0.0) || !std::isfinite(step_hz)) {
        return x;
    }
    return round_half_away(x / step_hz) * step_hz;
}

std::size_t count_from(double value, std::size_t limit) {
    if (!(value >= 1.0)) {
        return 0;  // negative, below one or NaN
    }
    // Must precede the cast, which is undefined for infinity or out-of-range values.
    if (value >= static_cast<double>(limit)) {
        return limit;
    }
    return static_cast<std::size_t>(value);
}

}  // namespace fmana
