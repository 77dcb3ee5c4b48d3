// SPDX-License-Identifier: Apache-2.0
// fmana::rds — names of decoded RDS codes, for reports.
//
// Provided by the fmana_core static library (link fmana::core from the
// installed package; it is not part of libfmana.so, whose interface is the C
// API of fmana.h, and a program links one or the other).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fmana::rds {

/// North American call letters of a PI code (NRSC-4, annex D).
struct CallLetters {
    std::array<char, 4> letters{};  ///< '?' where the PI gives no letter; a three-letter sign leaves letters[3] == 0
    int count = 4;                  ///< 3 for the three-letter signs (and the range that holds them), else 4
    bool valid = false;             ///< the PI lies in a range that stores letters at all
};

/// Call letters of a PI code whose first hexadecimal digit is 0..A: K and W
/// stations by arithmetic, the 72 fixed three-letter signs by table, the A
/// range as digits. Other PI codes give valid = false.
[[nodiscard]] CallLetters call_letters(std::uint16_t pi) noexcept;

/// Programme-type name of a 5-bit PTY code in the North American (RBDS)
/// table (NRSC-4-B, annex F); "Unknown" past the table.
[[nodiscard]] std::string_view pty_name_rbds(unsigned code) noexcept;

/// Programme-type name as the standard's table spells it: the RDS table
/// (IEC 62106, annex F), or the RBDS one when rbds is set.
[[nodiscard]] std::string_view pty_name(unsigned code, bool rbds) noexcept;

/// North American call sign of a PI code: the US stations (as
/// call_letters(), without the '?' of a range that holds no sign) and the
/// Canadian ones (CF.., CH.., CI.., CJ.., CK..); empty for any other PI.
[[nodiscard]] std::string call_sign(std::uint16_t pi);

/// ISO 3166-1 code of a station's country from its PI and the extended
/// country code of group 1A (IEC 62106, annex D; European area E0..E4);
/// empty where the table has none.
[[nodiscard]] std::string_view country_code(std::uint16_t pi, unsigned ecc) noexcept;

/// English name of a language code of group 1A (IEC 62106, annex J); empty
/// for an unassigned code.
[[nodiscard]] std::string_view language_name(unsigned code) noexcept;

/// Name of an open data application by its AID; empty for one not known.
[[nodiscard]] std::string_view oda_name(std::uint16_t aid) noexcept;

/// Name of a RadioText Plus content type 0..63 ("item.title"); empty past the table.
[[nodiscard]] std::string_view rt_plus_type_name(unsigned content_type) noexcept;

}  // namespace fmana::rds
