// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/bit_input.hpp"
#include "common/numeric.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {

std::optional<std::size_t> rds_count(double value, std::size_t capacity) {
    // Tested before truncation, so -0.4 is refused rather than becoming 0.
    if (!std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    const double whole = fix(value);
    // Compared as a double because casting an out-of-range value to an integer is undefined; with
    // capacity 2080, 2080.9 passes as 2080 and 2081 fails.
    if (whole > static_cast<double>(capacity)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(whole);
}

bool rds_bits_from_values(std::span<const double> values, std::span<std::uint8_t> bits) {
    if (bits.size() < values.size()) {
        return false;
    }
    // A separate pass ahead of the writes, so a bad last value still leaves bits untouched; empty
    // input passes.
    const bool all_bits = std::all_of(values.begin(), values.end(), [](double v) {
        // -0.4 and 1.4 pass as 0 and 1; 1.5 becomes 2 and fails.
        const double r = round_half_away(v);
        return r == 0.0 || r == 1.0;  // false for NaN too
    });
    if (!all_bits) {
        return false;
    }
    std::transform(values.begin(), values.end(), bits.begin(),
                   [](double v) { return static_cast<std::uint8_t>(round_half_away(v) == 1.0 ? 1 : 0); });
    return true;
}

}  // namespace fmana
