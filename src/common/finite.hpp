// SPDX-License-Identifier: Apache-2.0
// Finding values that are not numbers before any arithmetic runs on them.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

/// Index of the first NaN or infinite value, or values.size() when all are finite.
/// Runs over every input an engine call takes, so it counts the values whose
/// exponent bits are all ones (infinities and NaNs) a stretch at a time, on
/// the bit patterns (a loop of integer operations without branches, which
/// the compiler vectorises), and looks for the index only in a stretch that
/// has one.
[[nodiscard]] inline std::size_t first_non_finite(std::span<const double> values) {
    constexpr std::size_t kStretch = 512;
    constexpr std::uint64_t kExponent = 0x7ff0000000000000;
    for (std::size_t start = 0; start < values.size(); start += kStretch) {
        const std::size_t end = std::min(values.size(), start + kStretch);
        std::uint64_t outside = 0;
        for (std::size_t k = start; k < end; ++k) {
            outside |= static_cast<std::uint64_t>((std::bit_cast<std::uint64_t>(values[k]) & kExponent) == kExponent);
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
