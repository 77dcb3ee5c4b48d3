// SPDX-License-Identifier: Apache-2.0
// North American call letters from a PI code (NRSC-4, annex D).
#pragma once

#include <fmana/rds_names.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace fmana {

using CallLetters = rds::CallLetters;  // public: fmana/rds_names.hpp

/// Three letters for a value 0..17575: its three base-26 digits, A = 0, most
/// significant first.
[[nodiscard]] std::array<char, 3> rds_base26_letters(unsigned value) noexcept;

/// Call letters of a PI code whose first hexadecimal digit is 0..A: K and W
/// stations by arithmetic, the 72 fixed three-letter signs by table, the A
/// range as digits. Other PI codes give valid = false.
[[nodiscard]] CallLetters rds_call_letters(std::uint16_t pi) noexcept;

/// Call letters of a Canadian PI code (NRSC-4-B, annex D.7): prefix CF,
/// CH, CI, CJ or CK, a third letter and an optional fourth, counted from
/// 0xC101 with every code whose low byte is 0 left out. Empty for a PI
/// outside the range.
[[nodiscard]] std::string rds_canadian_call_letters(std::uint16_t pi);

}  // namespace fmana
