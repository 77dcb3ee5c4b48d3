// SPDX-License-Identifier: Apache-2.0
// The inner products of the FIR decimators, as vector kernels built for each
// instruction set (common/cpu_target.hpp). Every variant gives the same
// values as the baseline.
#pragma once

#include "dsp/cpu_target.hpp"

#include <cstddef>

namespace fmana {

/// Sum of reversed[j] * window[j] for j < length, in four interleaved partial
/// sums added as (s0 + s1) + (s2 + s3).
double window_dot_variant(CpuTarget target, const double* reversed, const double* window, std::size_t length);

/// out[m] = window_dot(reversed, first + m * stride, length) for m < count.
void decimating_dots_variant(CpuTarget target, const double* reversed, std::size_t length, const double* first,
                             std::size_t stride, std::size_t count, double* out);

}  // namespace fmana
