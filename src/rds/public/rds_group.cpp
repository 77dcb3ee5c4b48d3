// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/raw_group.hpp"

namespace fmana::rds {

std::optional<RawGroup> parse_hex_group(std::string_view line) {
    return rds_parse_hex_group(line);
}

}  // namespace fmana::rds
