// SPDX-License-Identifier: Apache-2.0
// Direct-form FIR filter with zero initial state, as the channel filter
// ahead of the discriminator uses it.
#pragma once

#include <cstddef>
#include <span>

namespace fmana {

/// Filters input with taps h (zero before input[0]) and writes the outputs
/// y[first .. first + out.size() - 1] into out:
///   y[k] = sum over j = 0 .. min(k, taps - 1) of h[j] * input[k - j].
/// Outputs beyond the end of input are not written; returns the number
/// written. Taking a window (first) lets a caller filter a long input in
/// pieces into short work arrays with the same result as one pass.
std::size_t channel_filter(std::span<const double> taps, std::span<const double> input, std::size_t first,
                           std::span<double> out);

}  // namespace fmana
