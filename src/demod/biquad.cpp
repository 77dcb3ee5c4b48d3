// SPDX-License-Identifier: Apache-2.0
#include "demod/biquad.hpp"

namespace fmana {

// Runs second-order recursive filter sections in series, each from zero state, so a signal must be
// passed whole. a[0] is not read: coefficients must be scaled to a leading 1.
void biquad_section(const BiquadCoefficients& section, std::span<const double> x, std::span<double> y) {
    const auto [b0, b1, b2] = section.b;
    const double a1 = section.a[1];
    const double a2 = section.a[2];
    double x1 = 0.0;  // x[k-1], x[k-2], y[k-1], y[k-2]; zero before the start
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    const std::size_t n = x.size() < y.size() ? x.size() : y.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Read before y[k] is written, so x and y may be the same array.
        const double xk = x[k];
        const double yk = b0 * xk + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        y[k] = yk;
        x2 = x1;
        x1 = xk;
        y2 = y1;
        y1 = yk;
    }
}

// The two buffers swap roles after each section, so the result lies in second for an odd number of
// sections, otherwise in first; two or more overwrite the input.
std::span<double> biquad_cascade(std::span<const BiquadCoefficients> sections, std::span<double> first,
                                 std::span<double> second) {
    std::span<double> from = first;
    std::span<double> to = second.first(second.size() < first.size() ? second.size() : first.size());
    for (const BiquadCoefficients& section : sections) {
        biquad_section(section, from, to);
        std::swap(from, to);
    }
    return from;
}

}  // namespace fmana
