// SPDX-License-Identifier: Apache-2.0
#include "rds/code/oda_names.hpp"

#include <algorithm>
#include <array>

namespace fmana {
namespace {

struct OdaName {
    std::uint16_t aid;
    std::string_view name;
};

// The RDS Forum's register of ODA application IDs: the applications met on
// air in Europe and North America.
constexpr std::array<OdaName, 10> kOdaNames = {{
    {0x0093, "DAB cross-referencing"},
    {0x4B02, "ALERT-C with ALERT-Plus"},
    {0x4BD7, "RadioText+ (RT+)"},
    {0x4BD8, "RadioText+ for eRT"},
    {0x6552, "Enhanced RadioText (eRT)"},
    {0xC350, "NRSC Song Title and Artist"},
    {0xC3B0, "iTunes Tagging"},
    {0xCD46, "RDS-TMC: ALERT-C"},
    {0xCD47, "RDS-TMC: ALERT-C"},
    {0xE911, "EAS open protocol"},
}};

}  // namespace

std::string_view rds_oda_name(std::uint16_t aid) noexcept {
    const auto* match =
        std::find_if(kOdaNames.begin(), kOdaNames.end(), [aid](const OdaName& entry) { return entry.aid == aid; });
    return match != kOdaNames.end() ? match->name : std::string_view{};
}

}  // namespace fmana
