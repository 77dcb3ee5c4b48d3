// SPDX-License-Identifier: Apache-2.0
// Names that the result area stores for decoded codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace fmana {

/// Country zone of a PI code, by its first hexadecimal digit.
enum class CountryZone : std::uint8_t { none, united_states, canada, mexico, world };

/// Programme-type name of a 5-bit PTY code in the North American (RBDS)
/// table; "Unknown" past the table. The record uses this table for every
/// station, European ones included.
[[nodiscard]] std::string_view rds_pty_name_rbds(unsigned code) noexcept;

/// The zone's name as the record stores it; empty for none.
[[nodiscard]] std::string_view rds_zone_name(CountryZone zone) noexcept;

}  // namespace fmana
