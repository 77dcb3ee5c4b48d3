// SPDX-License-Identifier: Apache-2.0
// Vocabulary of the RDS receive chain: block types and statuses, the sizes of
// the fixed tables, and the one checked helper that reads bit fields of an
// information word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fmana {

inline constexpr double kRdsSubcarrier_hz = 57000.0;                // 3 × the 19 kHz pilot (IEC 62106, 1.4)
inline constexpr double kRdsBitRate_hz = kRdsSubcarrier_hz / 48.0;  // 1187.5 bit/s (IEC 62106, 1.5)
inline constexpr double kRdsBasebandRate_hz = 10656.25;             // 127875 / 12 = 213125 / 20: ~8.97 samples a bit
inline constexpr std::size_t kRdsBlockBits = 26;                    // 16 information + 10 check bits (IEC 62106, 2.1)
inline constexpr std::size_t kRdsInfoBits = 16;
inline constexpr std::size_t kRdsCheckBits = 10;
inline constexpr std::size_t kRdsMaxBits = 2080;                           // room in the result area
inline constexpr std::size_t kRdsMaxBlocks = kRdsMaxBits / kRdsBlockBits;  // 80
inline constexpr std::size_t kRdsMaxGroups = 20;                           // rows of the per-group tables
inline constexpr std::size_t kRdsMaxEMessages = 20;                        // rows of the E-message tables
inline constexpr std::size_t kRdsEMessageTextChars = 8;                    // text characters kept per E message

/// Block types, numbered as the result area stores them (IEC 62106, 2.1.3;
/// E is the RBDS offset of NRSC-4, 6.1). none: no offset recognised.
enum class BlockType : std::uint8_t { none = 0, A = 1, B = 2, C = 3, Cprime = 4, D = 5, E = 6 };

/// Blocks in a group.
inline constexpr std::size_t kRdsGroupBlocks = 4;

/// Position of a block type in its group: A 0, B 1, C and C' 2, D 3; E and
/// none have no place in an RDS group and give kRdsGroupBlocks.
[[nodiscard]] constexpr std::size_t group_place(BlockType type) {
    switch (type) {
        case BlockType::A:
            return 0;
        case BlockType::B:
            return 1;
        case BlockType::C:
        case BlockType::Cprime:
            return 2;
        case BlockType::D:
            return 3;
        case BlockType::E:
        case BlockType::none:
            break;
    }
    return kRdsGroupBlocks;
}

/// Error status of a decoded block, as the result area stores it.
enum class BlockStatus : std::int8_t { clean = -1, corrected = 0, uncorrectable = 1 };

/// One decoded block: 16 information bits, first transmitted bit in bit 15.
struct RdsBlock {
    std::uint16_t info = 0;
    BlockType type = BlockType::none;
    BlockStatus status = BlockStatus::uncorrectable;
};

/// Bits first..first+width-1 of an information word, counted from 1 at the
/// first transmitted (most significant) bit, as the standard numbers them;
/// the range is checked when the code is compiled.
template <int First, int Width>
[[nodiscard]] constexpr unsigned rds_field(std::uint16_t word) noexcept {
    static_assert(First >= 1 && Width >= 1 && First + Width - 1 <= 16, "an RDS field lies within bits 1..16");
    constexpr int kShift = 16 - (First + Width - 1);
    return (static_cast<unsigned>(word) >> kShift) & ((1U << Width) - 1U);
}

}  // namespace fmana
