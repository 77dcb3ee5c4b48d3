// SPDX-License-Identifier: Apache-2.0
// Block synchronisation of the whole-recording RDS decoder: soft symbols in
// (differentially decoded here, IEC 62106, 1.7), groups out.
//
// Acquisition: every bit position is checked for the offset words A, B, C,
// C', D (IEC 62106, annex C); three recognised offsets whole numbers of
// blocks apart (within three blocks) whose types follow the group order set
// the grid. The blocks of the group before the acquisition are decoded from the
// bits kept, so the group in which the decoder synchronises is not lost.
// On the grid every block is checked against the offset it must carry and
// bursts of up to five bits are corrected (annex B), but only when every
// bit corrected is unreliable (decoded from a symbol under half the mean
// amplitude) and the block's symbols are not noise (kMaxBlockSpread):
// noise turned into a
// valid-looking block would be a wrong block, and a lost block is better
// than a wrong one; a corrected block that carries the PI (A, C') must
// give the PI of the latest clean block A. Synchronisation is dropped after a run of uncorrectable
// blocks, and a fresh triple of offsets on another grid takes over from a
// grid whose last two blocks failed.
#pragma once

#include "rds/raw_group.hpp"
#include "rds/rds_types.hpp"
#include "rds/symbol_recovery.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

struct RdsSyncCounts {
    std::uint64_t bits = 0;             ///< bits decoded
    std::uint64_t blocks_received = 0;  ///< blocks clean or corrected on the grid
    std::uint64_t blocks_corrected = 0;
    std::uint64_t acquisitions = 0;  ///< grids set (the first one included)
};

class RdsStreamSync {
public:
    static constexpr std::size_t kMaxGroups = 4;  ///< groups one add() may complete
    static constexpr std::size_t kMaxBurst = 5;
    /// Largest reliability (|soft| of the weaker of the two symbols a bit is
    /// decoded from, 1 = the mean amplitude) of a bit that correction may flip.
    static constexpr double kMaxFlipReliability = 0.5;
    /// Largest mean (|soft| - 1)² over a block that correction may touch: a
    /// signal at the sensitivity limit gives about 0.15, noise alone about
    /// 0.57 (|soft| of Gaussian noise scaled to a mean of 1). Keeps the
    /// flywheel from correcting noise into blocks when the signal drops out.
    static constexpr double kMaxBlockSpread = 0.5;
    static constexpr std::size_t kLossRun = 10;  ///< uncorrectable blocks in a row that drop the grid

    RdsStreamSync();

    /// Takes one soft symbol; returns the groups it completes (valid until the next call).
    std::span<const RdsRawGroup> add(const RdsSoftSymbol& symbol);
    /// Hands on the group being received, if any of its blocks arrived (at the end of a recording).
    std::span<const RdsRawGroup> flush();

    [[nodiscard]] bool synchronised() const { return synced_; }
    [[nodiscard]] const RdsSyncCounts& counts() const { return counts_; }

private:
    static constexpr std::size_t kHistory = 256;  // bits kept: more than two groups
    struct Bit {
        std::uint8_t value = 0;
        double reliability = 0.0;
        double time_s = 0.0;
        double spread = 0.0;  // (|soft| - 1)² of its later symbol
    };
    struct Detection {
        std::uint64_t position = 0;  // index of the block's last bit
        BlockType type = BlockType::none;
    };

    void take_bit(const Bit& bit);
    [[nodiscard]] std::uint32_t block_ending_at(std::uint64_t last) const;
    void acquire(std::uint64_t last, BlockType type);
    void decode_block(std::uint64_t last, std::size_t place);
    void finish_group();
    [[nodiscard]] bool correctable(std::uint32_t pattern, std::uint64_t last) const;

    std::array<std::uint32_t, 1024> burst_{};  // syndrome -> error pattern of a burst of up to 5 bits (0: none)
    std::array<Bit, kHistory> bits_{};
    std::uint64_t bit_count_ = 0;
    std::uint32_t word_ = 0;  // the last 26 bits, last received in bit 0
    double previous_symbol_ = 0.0;
    bool have_previous_ = false;
    std::array<Detection, 8> detections_{};
    std::size_t detection_at_ = 0;
    bool synced_ = false;
    std::uint64_t next_block_end_ = 0;  // index of the last bit of the next block on the grid
    std::size_t next_place_ = 0;        // its place in the group: 0 A, 1 B, 2 C/C', 3 D
    std::size_t failed_run_ = 0;
    std::uint64_t last_decoded_end_ = 0;  // last bit of the latest block decoded on any grid
    bool any_decoded_ = false;
    std::uint16_t pi_ = 0;  // the PI of the latest clean block A
    bool has_pi_ = false;
    RdsRawGroup group_;
    bool group_open_ = false;
    std::array<RdsRawGroup, kMaxGroups> done_{};
    std::size_t done_count_ = 0;
    RdsSyncCounts counts_;
};

}  // namespace fmana
