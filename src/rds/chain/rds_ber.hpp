// SPDX-License-Identifier: Apache-2.0
// Bit-error rate of received RDS data against a known test transmission: the
// RadioText groups 2A that a test generator sends for a reference text
// (IEC 62106, 3.1.5.3). Every received group is mapped to the reference group
// it must equal by the RadioText segment address in its B block, and every
// received information bit is compared with the reference bit at its place.
#pragma once

#include "rds/code/rds_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fmana {

inline constexpr std::size_t kRdsRefMaxChars = 15;      // the 16th place holds the closing carriage return
inline constexpr std::size_t kRdsRefMaxGroups = 4;      // 16 characters, four per group 2A
inline constexpr std::uint16_t kRdsRefPi = 0x4413;      // the test transmission's PI code
inline constexpr std::uint16_t kRdsRefBlockB = 0x23C0;  // group 2A, TP 0, PTY 30, A/B flag 0; + segment address
inline constexpr std::uint8_t kRdsRefEnd = 0x0D;        // carriage return: end of RadioText (IEC 62106, 3.1.5.3)

/// The reference transmission: groups of four information words A, B, C, D.
struct ReferenceGroups {
    std::size_t group_count = 0;  ///< 1..4
    std::array<std::array<std::uint16_t, 4>, kRdsRefMaxGroups> blocks{};
    std::array<char, 4 * kRdsRefMaxGroups> text{};  ///< the characters the groups carry
};

/// The groups for the first n = min(characters, 15) characters of text
/// (blanks where text ends at a zero or before n), followed by blanks and a
/// carriage return as the last of ceil((n + 1)/4) groups. characters >= 1.
[[nodiscard]] ReferenceGroups rds_reference_groups(std::span<const char> text, std::size_t characters);

enum class BerOutcome : std::uint8_t { computed, too_few_blocks, no_group, no_characters };

struct BerResult {
    BerOutcome outcome = BerOutcome::too_few_blocks;
    std::string_view message;       ///< empty when computed
    std::size_t compared_bits = 0;  ///< 16 per compared block
    std::size_t errors = 0;         ///< differing bits
    std::size_t arrangement = 0;    ///< cyclic shift r that maps group j to reference group (j + r) mod groups

    [[nodiscard]] double rate() const {
        return compared_bits == 0 ? 0.0 : static_cast<double>(errors) / static_cast<double>(compared_bits);
    }
};

/// The received stream as the comparison needs it: the decoded blocks, the
/// index (from 1, 0 for none) of the first A block and the number of complete
/// groups that group decoding counted.
struct ReceivedBlocks {
    std::span<const RdsBlock> blocks;
    std::size_t first_a = 0;
    std::size_t complete_groups = 0;
};

/// Maps the received groups (from the first A block on) to the reference
/// groups and counts the differing bits of every received block from there
/// on, whatever its status. A group whose B block arrived without error maps
/// to its own segment address; the others follow the cyclic arrangement that
/// most error-free groups agree on (the earliest on a tie); with no error-free
/// group, the arrangement with the fewest differing bits over the blocks that
/// are not uncorrectable (the smallest shift on a tie). Results never depend
/// on anything but the arguments.
[[nodiscard]] BerResult rds_ber_align(const ReceivedBlocks& received, const ReferenceGroups& reference);

/// Checks the preconditions (at least 7 blocks, an A block, at least one
/// character), builds the reference for text and aligns.
[[nodiscard]] BerResult rds_ber(const ReceivedBlocks& received, std::span<const char> text, std::size_t characters);

}  // namespace fmana
