// SPDX-License-Identifier: Apache-2.0
// Names of open data applications by their application ID (group 3A).
#pragma once

#include <cstdint>
#include <string_view>

namespace fmana {

/// Name of a registered application ID; empty for one the table lacks.
[[nodiscard]] std::string_view rds_oda_name(std::uint16_t aid) noexcept;

}  // namespace fmana
