// SPDX-License-Identifier: Apache-2.0
// Programme-type names as the standards' tables spell them, for reports:
// the RDS table (IEC 62106, annex F) and the RBDS table (NRSC-4-B, annex F).
// (The result area keeps its own spelling: rds_names.hpp.)
#pragma once

#include <string_view>

namespace fmana {

/// Name of a 5-bit PTY code in the RDS table, or in the RBDS table when
/// rbds is set; "Unknown" past the table.
[[nodiscard]] std::string_view rds_pty_name(unsigned code, bool rbds) noexcept;

}  // namespace fmana
