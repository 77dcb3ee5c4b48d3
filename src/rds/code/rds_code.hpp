// SPDX-License-Identifier: Apache-2.0
// The RDS (26,16) shortened cyclic block code: parity-check matrix, offset
// words and their syndromes, and burst-error trapping (IEC 62106, 2.1 and
// annex B; the RBDS offset E of NRSC-4, 6.1). A 26-bit block is held in the
// low bits of a std::uint32_t with the first transmitted bit in bit 25.
#pragma once

#include "rds/code/rds_types.hpp"

#include <cstdint>
#include <span>

namespace fmana {

/// Offset word (10 bits) of a block type; 0 for none.
[[nodiscard]] std::uint16_t rds_offset_word(BlockType type) noexcept;
/// Syndrome that a block with the offset of type carries; 0 for none.
[[nodiscard]] std::uint16_t rds_offset_syndrome(BlockType type) noexcept;

/// The ten syndrome bits Σ bit[i]·H[i] mod 2 of a 26-bit block.
[[nodiscard]] std::uint16_t rds_syndrome(std::uint32_t block) noexcept;

/// The 26-bit block of bits[0..25]; every value must be 0 or 1 (checked by the caller).
[[nodiscard]] std::uint32_t rds_block_from_bits(std::span<const std::uint8_t, kRdsBlockBits> bits) noexcept;

struct BurstCorrection {
    std::uint16_t info = 0;  ///< corrected information bits (as received when uncorrectable)
    BlockStatus status = BlockStatus::uncorrectable;
};

/// Error trapping for bursts of up to 5 bits on a block whose offset word
/// has already been added to its check bits: clean (syndrome 0), corrected,
/// or uncorrectable with the information bits unchanged.
[[nodiscard]] BurstCorrection rds_correct_burst(std::uint32_t block) noexcept;

}  // namespace fmana
