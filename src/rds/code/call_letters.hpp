// SPDX-License-Identifier: Apache-2.0
// North American call letters from a PI code (NRSC-4, annex D).
#pragma once

#include <array>
#include <cstdint>

namespace fmana {

struct CallLetters {
    std::array<char, 4> letters{};  ///< '?' where the PI gives no letter; a three-letter sign leaves letters[3] == 0
    int count = 4;                  ///< 3 for the three-letter signs (and the range that holds them), else 4
    bool valid = false;             ///< the PI lies in a range that stores letters at all
};

/// Three letters for a value 0..17575: its three base-26 digits, A = 0, most
/// significant first.
[[nodiscard]] std::array<char, 3> rds_base26_letters(unsigned value) noexcept;

/// Call letters of a PI code whose first hexadecimal digit is 0..A: K and W
/// stations by arithmetic, the 72 fixed three-letter signs by table, the A
/// range as digits. Other PI codes give valid = false.
[[nodiscard]] CallLetters rds_call_letters(std::uint16_t pi) noexcept;

}  // namespace fmana
