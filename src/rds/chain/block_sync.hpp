// SPDX-License-Identifier: Apache-2.0
// Block synchronisation and error correction of an RDS/RBDS bit stream:
// finds the block grid from the offset words, types every 26-bit block on
// it, and corrects bursts of up to 5 bits (IEC 62106, annex B and C; RBDS
// E blocks: NRSC-4, 6.1).
#pragma once

#include "rds/code/rds_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fmana {

enum class SyncOutcome : std::uint8_t {
    synchronised,
    not_bits,     ///< a value other than 0 or 1, or more than 2080 bits
    too_short,    ///< fewer than 26 bits
    no_sync,      ///< no pair of offsets at block distance
    undecidable,  ///< a block whose type no rule decides
};

struct BlockSyncResult {
    SyncOutcome outcome = SyncOutcome::no_sync;
    std::string_view message;     ///< empty when synchronised
    std::size_t first_bit = 0;    ///< position (from 1) of the first bit of block 1; 0 when not synchronised
    std::size_t block_count = 0;  ///< decoded blocks NB, at most 80
    std::array<RdsBlock, kRdsMaxBlocks> blocks{};
    std::size_t first_a = 0;        ///< index (from 1) of the first A block, 0 when none
    std::size_t uncorrectable = 0;  ///< blocks with status uncorrectable
    std::size_t e_blocks = 0;       ///< blocks of type E
    int e_indicator = -1;           ///< -1 no E block, 1 every block E, 0 mixed

    [[nodiscard]] std::span<const RdsBlock> decoded() const { return {blocks.data(), block_count}; }
};

/// Synchronises on bits (each 0 or 1, at most 2080) and decodes every block
/// on the grid. search_e: look for the RBDS offset E as well as A, B, C, C', D.
[[nodiscard]] BlockSyncResult rds_block_sync(std::span<const std::uint8_t> bits, bool search_e);

// ---- the steps, for tests -------------------------------------------------

/// Offset recognised at every start position p (0-based) whose 26 bits lie in
/// the stream; none for all-zero words (they would match E).
void rds_scan_offsets(std::span<const std::uint8_t> bits, bool search_e, std::span<BlockType> types);

struct SyncStart {
    bool found = false;
    std::size_t position = 0;          ///< 0-based start of the earliest full block on the grid
    BlockType type = BlockType::none;  ///< its type by the grid (detected or implied)
};

/// Acquisition on the scanned offsets (types[p] for p < bit_count - 25) and
/// extension of the grid back to the stream's earliest full block.
[[nodiscard]] SyncStart rds_acquire(std::span<const BlockType> types, std::size_t bit_count);

}  // namespace fmana
