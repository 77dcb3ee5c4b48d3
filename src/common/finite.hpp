// SPDX-License-Identifier: Apache-2.0
// Finding values that are not numbers before any arithmetic runs on them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace fmana {

/// Index of the first NaN or infinite value, or values.size() when all are finite.
/// Runs over every input an engine call takes, so it counts the values
/// beyond the largest finite magnitude a stretch at a time (a loop without
/// branches, which the compiler vectorises) and looks for the index only in
/// a stretch that has one.
[[nodiscard]] inline std::size_t first_non_finite(std::span<const double> values) {
    constexpr std::size_t kStretch = 512;
    constexpr double kLargest = std::numeric_limits<double>::max();
    for (std::size_t start = 0; start < values.size(); start += kStretch) {
        const std::size_t end = std::min(values.size(), start + kStretch);
        std::size_t outside = 0;
        for (std::size_t k = start; k < end; ++k) {
            outside += static_cast<std::size_t>(!(std::fabs(values[k]) <= kLargest));
        }
        if (outside != 0) {
            for (std::size_t k = start; k < end; ++k) {
                if (!std::isfinite(values[k])) {
                    return k;
                }
            }
        }
    }
    return values.size();
}

}  // namespace fmana
