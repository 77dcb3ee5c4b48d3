// SPDX-License-Identifier: Apache-2.0
// Second-order IIR sections (direct form I) and cascades of them.
#pragma once

#include <array>
#include <span>

namespace fmana {

/// y[k] = b0 x[k] + b1 x[k-1] + b2 x[k-2] - a1 y[k-1] - a2 y[k-2]; a[0] is
/// taken as 1 and not read.
struct BiquadCoefficients {
    std::array<double, 3> b;
    std::array<double, 3> a;
};

/// Runs one section with zero initial state over x into y (y.size() >=
/// x.size(); only x.size() values are written). y may be the same array as x.
void biquad_section(const BiquadCoefficients& section, std::span<const double> x, std::span<double> y);

/// Runs the sections one after the other over the signal in first (of
/// first.size() values): section 1 writes second, section 2 writes first
/// again, and so on. Returns the array holding the result: second after an
/// odd number of sections, first otherwise. second.size() >= first.size().
std::span<double> biquad_cascade(std::span<const BiquadCoefficients> sections, std::span<double> first,
                                 std::span<double> second);

}  // namespace fmana
