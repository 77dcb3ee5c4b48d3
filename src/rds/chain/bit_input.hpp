// SPDX-License-Identifier: Apache-2.0
// Checks of values that must be bits or counts before they reach the RDS
// kernels: nothing is computed on a value that is not a bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fmana {

/// A count carried as a double. Counts are
/// truncated toward zero; NaN, infinities, negative values and values above
/// capacity give nothing.
[[nodiscard]] std::optional<std::size_t> rds_count(double value, std::size_t capacity);

/// Bits handed in as doubles: each is rounded to the nearest whole number
/// (halves away from zero, so 0.4 gives 0 and 0.5 gives 1), and must then be
/// 0 or 1. Writes values.size() bits (bits must hold them) and returns true;
/// false, with nothing written, when any value is not a bit (NaN, -0.5, 2...).
[[nodiscard]] bool rds_bits_from_values(std::span<const double> values, std::span<std::uint8_t> bits);

}  // namespace fmana
