// SPDX-License-Identifier: Apache-2.0
// The country of a station from its PI's country code and the extended
// country code of group 1A (IEC 62106, annex D).
#pragma once

#include <string_view>

namespace fmana {

/// ISO 3166-1 two-letter code of the country, from the PI's first
/// hexadecimal digit (1..F) and the extended country code; empty where the
/// table assigns none. The table covers the European broadcasting area
/// (ECC E0..E4).
[[nodiscard]] std::string_view rds_country_iso(unsigned pi_country, unsigned ecc) noexcept;

}  // namespace fmana
