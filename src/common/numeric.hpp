// SPDX-License-Identifier: Apache-2.0
// Scalar helpers shared by the DSP code: rounding, an exact base-2
// logarithm and an overflow-free magnitude.
#pragma once

namespace fmana {

/// Rounds halves away from zero: floor(x + 0.5) for x >= 0, ceil(x - 0.5) below.
[[nodiscard]] double round_half_away(double x);

/// Truncation toward zero.
[[nodiscard]] double fix(double x);

/// Base-2 logarithm that is an exact integer for powers of two; -inf for 0, NaN stays NaN.
[[nodiscard]] double log2_exact(double x);

/// sqrt(a^2 + b^2) without intermediate overflow; NaN when either input is NaN.
[[nodiscard]] double hypot(double a, double b);

/// Smaller and larger of two values where a NaN operand counts as absent
/// (the other value is returned).
[[nodiscard]] double min_ignoring_nan(double a, double b);
[[nodiscard]] double max_ignoring_nan(double a, double b);

/// 10*log10(power) and its inverse.
[[nodiscard]] double db_from_power(double power);
[[nodiscard]] double power_from_db(double level_db);

}  // namespace fmana
