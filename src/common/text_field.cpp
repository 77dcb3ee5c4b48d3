// SPDX-License-Identifier: Apache-2.0
#include "common/text_field.hpp"

#include <algorithm>

namespace fmana {

// Fills fixed-width character fields, cutting text at the field's end and zeroing the rest; text
// as long as the field therefore leaves no terminating zero.
std::size_t put_text(std::span<char> field, std::string_view text) {
    const std::size_t n = std::min(text.size(), field.size());
    std::copy_n(text.begin(), n, field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), '\0');
    return n;
}

void bounded_copy(std::span<char> dst, std::span<const char> src) {
    std::size_t i = 0;
    // Both bounds are tested before src[i], which may hold no zero.
    for (; i < dst.size() && i < src.size() && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(i), dst.end(), '\0');
}

}  // namespace fmana
