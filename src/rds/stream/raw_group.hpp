// SPDX-License-Identifier: Apache-2.0
// One received RDS group (fmana/rds_group.hpp) under the name the decoder's
// parts use, and the hex group log's line parser behind it.
#pragma once

#include <fmana/rds_group.hpp>

#include <optional>
#include <string_view>

namespace fmana {

using RdsRawGroup = rds::RawGroup;

/// One line of a hex group log (see rds::parse_hex_group).
[[nodiscard]] std::optional<RdsRawGroup> rds_parse_hex_group(std::string_view line);

}  // namespace fmana
