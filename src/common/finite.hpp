// SPDX-License-Identifier: Apache-2.0
// Finding values that are not numbers before any arithmetic runs on them.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace fmana {

/// Index of the first NaN or infinite value, or values.size() when all are finite.
[[nodiscard]] inline std::size_t first_non_finite(std::span<const double> values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!std::isfinite(values[k])) {
            return k;
        }
    }
    return values.size();
}

}  // namespace fmana
