// SPDX-License-Identifier: Apache-2.0
// Text in the fixed-width character fields of the records.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace fmana {

// Writes text into a character field, cut at the field's end, with zeros
// after it; returns the number of characters written.
std::size_t put_text(std::span<char> field, std::string_view text);

// strncpy-like bounded copy: copies characters of src up to its first zero or
// up to dst.size(), then fills the rest of dst with zeros.
void bounded_copy(std::span<char> dst, std::span<const char> src);

}  // namespace fmana
