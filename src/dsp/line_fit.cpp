// SPDX-License-Identifier: Apache-2.0
#include "dsp/line_fit.hpp"

#include <algorithm>

namespace fmana {

LineFit line_fit(std::span<const double> u, std::span<const double> v) {
    const std::size_t m = std::min(u.size(), v.size());
    double su = 0.0;
    double sv = 0.0;
    double suv = 0.0;
    double suu = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        su += u[i];
        sv += v[i];
        suv += u[i] * v[i];
        suu += u[i] * u[i];
    }
    const double count = static_cast<double>(m);
    // 0/0 (no points, or all abscissae equal) is NaN in IEEE arithmetic.
    const double slope = (suv - su * sv / count) / (suu - su * su / count);
    return {slope, (sv - slope * su) / count};
}

}  // namespace fmana
