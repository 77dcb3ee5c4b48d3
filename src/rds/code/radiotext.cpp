// SPDX-License-Identifier: Apache-2.0
#include "rds/code/radiotext.hpp"

namespace fmana {

void RadioText::place(std::size_t index, std::uint8_t character, bool group_ab_flag, bool group_version_b) {
    const std::size_t capacity = group_version_b ? kMaxChars / 2 : kMaxChars;
    if (index >= capacity) {
        return;
    }
    if (started && (group_ab_flag != ab_flag || group_version_b != version_b)) {
        reset();
    }
    started = true;
    ab_flag = group_ab_flag;
    version_b = group_version_b;
    chars[index] = character;
    received[index] = true;
}

std::size_t RadioText::length() const {
    std::size_t end = 0;
    for (std::size_t i = 0; i < kMaxChars; ++i) {
        if (received[i]) {
            if (chars[i] == kEnd) {
                return i;
            }
            end = i + 1;
        }
    }
    return end;
}

bool RadioText::complete() const {
    const std::size_t n = length();
    for (std::size_t i = 0; i < n; ++i) {
        if (!received[i]) {
            return false;
        }
    }
    return started;
}

}  // namespace fmana
