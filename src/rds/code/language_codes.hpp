// SPDX-License-Identifier: Apache-2.0
// Language identification codes of group 1A variant 3 (IEC 62106, annex J).
#pragma once

#include <string_view>

namespace fmana {

/// English name of a language code 0..127; empty for codes the table leaves
/// unassigned. Code 0 is "Unknown".
[[nodiscard]] std::string_view rds_language_name(unsigned code) noexcept;

}  // namespace fmana
