// SPDX-License-Identifier: Apache-2.0
#include "rds/code/country_codes.hpp"

#include <array>

namespace fmana {
namespace {

constexpr unsigned kFirstEcc = 0xE0;

// IEC 62106, annex D, table D.1 (European broadcasting area): a row per
// extended country code E0..E4, a column per PI country code 1..F.
constexpr std::array<std::array<std::string_view, 15>, 5> kEurope = {{
    {"DE", "DZ", "AD", "IL", "IT", "BE", "RU", "PS", "AL", "AT", "HU", "MT", "DE", "", "EG"},
    {"GR", "CY", "SM", "CH", "JO", "FI", "LU", "BG", "DK", "GI", "IQ", "GB", "LY", "RO", "FR"},
    {"MA", "CZ", "PL", "VA", "SK", "SY", "TN", "", "LI", "IS", "MC", "LT", "RS", "ES", "NO"},
    {"ME", "IE", "TR", "MK", "TJ", "", "", "NL", "LV", "LB", "AZ", "HR", "KZ", "SE", "BY"},
    {"MD", "EE", "KG", "", "", "UA", "", "PT", "SI", "AM", "UZ", "GE", "", "TM", "BA"},
}};

}  // namespace

std::string_view rds_country_iso(unsigned pi_country, unsigned ecc) noexcept {
    if (pi_country < 1 || pi_country > 15 || ecc < kFirstEcc || ecc >= kFirstEcc + kEurope.size()) {
        return {};
    }
    return kEurope[ecc - kFirstEcc][pi_country - 1];
}

}  // namespace fmana
