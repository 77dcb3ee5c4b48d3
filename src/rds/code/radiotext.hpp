// SPDX-License-Identifier: Apache-2.0
// RadioText assembled by segment address (IEC 62106, 3.1.5.3: group 2A
// carries four characters at 4·address, group 2B two at 2·address; a change
// of the text A/B flag starts a new text; carriage return ends it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace fmana {

struct RadioText {
    static constexpr std::size_t kMaxChars = 64;
    static constexpr std::uint8_t kEnd = 0x0D;  // carriage return: end of text

    std::array<std::uint8_t, kMaxChars> chars{};  ///< bytes as received (0x80..0xFF included)
    std::array<bool, kMaxChars> received{};
    bool started = false;
    bool ab_flag = false;
    bool version_b = false;

    void reset() { *this = RadioText{}; }
    /// Places one character of a group 2 of the given version and A/B flag;
    /// a flag or version that differs from the text's starts a new text.
    void place(std::size_t index, std::uint8_t character, bool group_ab_flag, bool group_version_b);
    /// Characters before the first received carriage return, or up to the
    /// last received character when none was received.
    [[nodiscard]] std::size_t length() const;
    /// True when every character up to length() was received.
    [[nodiscard]] bool complete() const;
};

}  // namespace fmana
