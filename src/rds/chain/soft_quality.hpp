// SPDX-License-Identifier: Apache-2.0
// Normalisation of the soft symbols and their quality figure.
#pragma once

#include <span>

namespace fmana {

/// Moves the soft values so that the means of the positive and of the other
/// values sit at +1 and -1, and returns 10·log10 of the mean squared distance
/// of the normalised values from ±1 (by their sign before normalising), dB:
/// the cleaner the symbols, the lower. When all values lie on one side, the
/// midpoint is 0 and the scale is that side's mean magnitude. No values, or
/// all zero: nothing changes and the figure is 0 dB.
double rds_normalise_soft(std::span<double> soft);

}  // namespace fmana
