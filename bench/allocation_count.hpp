// SPDX-License-Identifier: Apache-2.0
// Counts calls of the global operator new in a benchmark binary that links
// allocation_count.cpp, so a benchmark can show that a call allocates nothing.
#pragma once

namespace fmana::bench {

/// Calls of operator new so far.
[[nodiscard]] long allocation_count() noexcept;

}  // namespace fmana::bench
