// SPDX-License-Identifier: Apache-2.0
// Counts that the records carry as doubles, turned into array places.
#pragma once

#include <cstddef>

namespace fmana {

// A count carried as a double, as a number of array places: truncated, 0 for
// counts below one or NaN, at most cap (infinity gives cap).
[[nodiscard]] constexpr std::size_t array_places(double count, std::size_t cap) {
    if (!(count >= 1.0)) {
        return 0;
    }
    return count >= static_cast<double>(cap) ? cap : static_cast<std::size_t>(count);
}

}  // namespace fmana
