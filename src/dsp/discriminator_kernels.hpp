// SPDX-License-Identifier: Apache-2.0
// The two per-sample loops of the discriminator, as vector kernels built for
// each instruction set (common/cpu_target.hpp). Every variant gives the same
// values as the baseline.
#pragma once

#include "dsp/cpu_target.hpp"

#include <cstddef>

namespace fmana {

/// phases[j] = the angle of (x[j], y[j]) by arctangent_finite, for j < n:
/// NaN for (0, 0), infinities and NaN, which the caller completes with
/// robust_atan2. Returns true when no phase is NaN.
bool phase_angles_variant(CpuTarget target, const double* x, const double* y, double* phases, std::size_t n);

/// out[j] = (phases[j] - phases[j - 1]) wrapped into (-pi, pi], times scale,
/// for 1 <= j < n; out[0] is left alone. The phases lie in [-pi, pi] (or are
/// NaN); the wrap gives exactly what wrap_phase_step() gives for them.
void wrapped_steps_variant(CpuTarget target, const double* phases, std::size_t n, double scale, double* out);

/// A phase step wrapped into (-pi, pi]: ((step + pi) mod 2 pi) - pi with the
/// modulo in [0, 2 pi), and a step of exactly pi kept as pi. Any finite step.
[[nodiscard]] double wrap_phase_step(double step);

}  // namespace fmana
