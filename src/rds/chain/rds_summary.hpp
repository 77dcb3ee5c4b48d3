// SPDX-License-Identifier: Apache-2.0
// The summary that the RDS operation adds to the result area: PI, programme
// type and call letters of the first group that holds an A block, and the
// code and words of the first RBDS E message. Both are copied from the
// per-group and per-message tables the stages wrote.
#pragma once

#include "rds/chain/rds_area.hpp"

namespace fmana {

/// Number (from 1) of the group that holds the first A block: 1 when the
/// stream begins with it or with an E block, else 2 (the blocks in front of
/// it close group 1). 0 when there is no A block or every block is E.
[[nodiscard]] std::size_t rds_summary_group(const RdsArea& area);

/// Writes the summary fields from the tables of area.
void write_summary(RdsArea& area);

}  // namespace fmana
