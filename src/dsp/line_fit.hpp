// SPDX-License-Identifier: Apache-2.0
// Ordinary least-squares straight line through a set of points.
#pragma once

#include <span>

namespace fmana {

struct LineFit {
    double slope;
    double intercept;
};

/// Fits v = slope * u + intercept over the first min(u.size(), v.size())
/// points. Fewer than two distinct abscissae give NaN values.
[[nodiscard]] LineFit line_fit(std::span<const double> u, std::span<const double> v);

}  // namespace fmana
