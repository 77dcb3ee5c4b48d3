// SPDX-License-Identifier: Apache-2.0
// What the caller's record gets from the RDS result area besides the area
// itself: the decoded blocks for the bit-error rate, the PI code of every
// complete group, the RadioText characters of the groups of type 2 in the
// order received, and the text of the RBDS E messages.
#pragma once

#include "rds/chain/rds_area.hpp"
#include "rds/chain/rds_ber.hpp"

#include <array>
#include <cstddef>

namespace fmana {

/// The decoded blocks as the area holds them (information bits, type,
/// status), the first A block and the complete groups.
struct AreaBlocks {
    std::array<RdsBlock, kRdsMaxBlocks> blocks{};
    std::size_t count = 0;
    std::size_t first_a = 0;  ///< from 1; 0 when none
    std::size_t complete_groups = 0;

    [[nodiscard]] ReceivedBlocks received() const { return {{blocks.data(), count}, first_a, complete_groups}; }
};
[[nodiscard]] AreaBlocks rds_area_blocks(const RdsArea& area);

/// PI codes (four hexadecimal digits each) of the complete groups from the
/// group that holds the first A block on.
struct PiList {
    std::array<std::array<char, 4>, kRdsMaxGroups> codes{};
    std::size_t count = 0;
};
[[nodiscard]] PiList rds_pi_list(const RdsArea& area);

/// Characters as they were received, at most Capacity.
template <std::size_t Capacity>
struct ReceivedText {
    std::array<char, Capacity> chars{};
    std::size_t length = 0;
    bool present = false;  ///< false: there was nothing to assemble (the count is then not reported)
};

inline constexpr std::size_t kRdsTextChars = 49;  // a 50-byte field with its terminating zero

/// The four RadioText places of every complete group of type 2 (version A or
/// B) from the summary group on, and those of the group after them when the
/// stream ends inside it: a carriage return becomes a blank, and a byte
/// below 13 as a signed character (control characters and 0x80..0xFF) ends
/// that group's contribution. Not present when no complete group is of type 2.
[[nodiscard]] ReceivedText<kRdsTextChars> rds_radiotext(const RdsArea& area);

/// The text characters of the stored E messages (at most 20), by the same
/// rule, when the stream has E blocks and the first message is in ASCII.
[[nodiscard]] ReceivedText<kRdsTextChars> rds_e_text(const RdsArea& area);

}  // namespace fmana
