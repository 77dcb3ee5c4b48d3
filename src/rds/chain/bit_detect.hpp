// SPDX-License-Identifier: Apache-2.0
// RDS bit detection on the baseband (about 8.97 samples a bit at
// 10656.25 Hz): a start found by correlation with the biphase symbol
// template, bit timing tracked from the mid-bit transition of every symbol,
// a soft value per bit from one symbol's matched filter, the bit by its sign,
// and differential decoding (IEC 62106, 1.6 and 1.7).
#pragma once

#include "rds/code/rds_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fmana {

inline constexpr std::size_t kRdsTemplateTaps = 18;  // two symbols: the start search's template
inline constexpr std::size_t kRdsSymbolTaps = 9;     // one symbol: the matched filter of a bit

/// The biphase template: the shaped symbol sampled at 10656.25 Hz from a
/// quarter bit before its first impulse (9 samples), then the same samples
/// reversed (a second symbol of the opposite sign), scaled to a largest value of 1.
[[nodiscard]] std::array<double, kRdsTemplateTaps> rds_symbol_template();

enum class DetectOutcome : std::uint8_t { detected, bad_rate, too_short, no_data };

struct BitDetectResult {
    DetectOutcome outcome = DetectOutcome::no_data;
    std::string_view message;   ///< empty when detected
    std::size_t bit_count = 0;  ///< bits written (at most the capacity)
    std::size_t start = 0;      ///< sample (from 0) where the start search found a symbol
};

/// Detects the bits of baseband (sampled at rate_hz, which must be within
/// 0.5 Hz of 10656.25). Writes at most min(bits.size(), soft.size(), 2080)
/// differentially decoded bits (0 or 1) and their soft values (the matched
/// filter's output before differential decoding; its sign is the raw bit).
[[nodiscard]] BitDetectResult rds_detect_bits(std::span<const double> baseband, double rate_hz,
                                              std::span<std::uint8_t> bits, std::span<double> soft);

}  // namespace fmana
