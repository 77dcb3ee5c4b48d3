// SPDX-License-Identifier: Apache-2.0
#include "rds/code/rds_names.hpp"

#include <array>

namespace fmana {
namespace {

// Programme types of RBDS (NRSC-4, annex F), with the record's own spelling
// of code 13 ("Nosalgia"), which callers compare against.
constexpr std::array<std::string_view, 32> kPtyRbds = {
    "None",
    "News",
    "Information",
    "Sports",
    "Talk",
    "Rock",
    "Classic Rock",
    "Adult Hits",
    "Soft Rock",
    "Top 40",
    "Country",
    "Oldies",
    "Soft",
    "Nosalgia",
    "Jazz",
    "Classical",
    "Rhythm and Blues",
    "Soft R&B",
    "Foreign Language",
    "Religious Music",
    "Religious Talk",
    "Personality",
    "Public",
    "College",
    "Unassigned",
    "Unassigned",
    "Unassigned",
    "Unassigned",
    "Unassigned",
    "Weather",
    "Emergency Test",
    "ALERT!",
};

}  // namespace

std::string_view rds_pty_name_rbds(unsigned code) noexcept {
    return code < kPtyRbds.size() ? kPtyRbds[code] : std::string_view("Unknown");
}

std::string_view rds_zone_name(CountryZone zone) noexcept {
    switch (zone) {
        case CountryZone::united_states:
            return "United States";
        case CountryZone::canada:
            return "Canada";
        case CountryZone::mexico:
            return "Mexico";
        case CountryZone::world:
            return "World";
        case CountryZone::none:
            break;
    }
    return {};
}

}  // namespace fmana
