// SPDX-License-Identifier: Apache-2.0
// What a decimating FIR filter is made of: its taps and its factor.
#pragma once

#include <cstddef>
#include <span>

namespace fmana {

struct DecimatorSettings {
    /// Coefficients h[0..L-1] (y[t] = sum h[k] x[t-k]), referenced, not
    /// copied: they must outlive the filter. Empty: the identity filter.
    std::span<const double> taps;
    /// One output kept in factor (0 counts as 1).
    std::size_t factor = 1;
};

}  // namespace fmana
