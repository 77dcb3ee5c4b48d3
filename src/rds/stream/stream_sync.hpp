// SPDX-License-Identifier: Apache-2.0
// Block synchronisation of the whole-recording RDS decoder: soft symbols in
// (differentially decoded here, IEC 62106, 1.7), groups out.
//
// Acquisition: every bit position is checked for the offset words A, B, C,
// C', D (IEC 62106, annex C); three recognised offsets whole numbers of
// blocks apart (within three blocks) whose types follow the group order set
// the grid. At a low signal-to-noise ratio, where few blocks arrive clean, a
// clean offset also sets the grid when the soft decoder finds the two blocks
// before it with the offsets the grid puts there. The blocks of the group
// before the acquisition are decoded from the bits kept, so the group in
// which the decoder synchronises is not lost.
// On the grid every block is checked against the offset it must carry; one
// that does not is decoded from its soft symbols (block_correction.hpp), and
// kept only when that decision is nearly certain (kMinPosterior), explains
// the errors by noise as strong as measured, and the block's symbols are not
// noise (kMaxBlockSpread, kMaxNoiseShare). At a low signal-to-noise ratio
// clean blocks pass the same test. Blocks A and C' are decoded as the
// station's PI once it is known (pi_tracker.hpp). A corrected block alone in
// its group is withdrawn (group_assembly.hpp). The symbols' amplitude and
// noise come from their moments (symbol_statistics.hpp). Synchronisation is
// dropped after a run of uncorrectable blocks, and a fresh triple of offsets
// on another grid takes over from a grid whose last two blocks failed.
#pragma once

#include "rds/code/rds_types.hpp"
#include "rds/stream/block_correction.hpp"
#include "rds/stream/group_assembly.hpp"
#include "rds/stream/pi_tracker.hpp"
#include "rds/stream/raw_group.hpp"
#include "rds/stream/soft_block.hpp"
#include "rds/stream/symbol_recovery.hpp"
#include "rds/stream/symbol_statistics.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fmana {

struct RdsSyncCounts {
    std::uint64_t bits = 0;  ///< bits decoded
    /// Blocks whose last bit has been decoded: one every 26 bits, on the
    /// block grid once one is found (counted at the same bit as the block
    /// received there, so a span of the recording counts each block sent in
    /// it against the block received for it, whatever the grid's phase).
    std::uint64_t blocks_sent = 0;
    std::uint64_t blocks_received = 0;  ///< blocks clean or corrected on the grid
    std::uint64_t blocks_corrected = 0;
    std::uint64_t acquisitions = 0;  ///< grids set (the first one included)
    std::uint64_t slips = 0;         ///< grids moved by a bit either side (a slipped bit), no acquisition
};

class RdsStreamSync {
public:
    static constexpr std::size_t kMaxGroups = RdsGroupAssembly::kMaxGroups;  ///< groups one add() may complete
    /// Least probability of a corrected block among all blocks carrying
    /// its offset, given the symbols; and the same before the station's PI
    /// is known (nothing then checks blocks A and C'). Raised from 0.995
    /// (at most one wrong block in 200) when the sensitivity measurement
    /// (fmana rds-sensitivity) tuned these two with
    /// RdsSymbolStatistics::kLlrScale: its comment gives what they achieve.
    static constexpr double kMinPosterior = 0.999;
    static constexpr double kMinPosteriorWithoutPi = 0.9999;
    /// Above this noise power over the squared amplitude (a symbol SNR of
    /// 1.5 dB) nothing is corrected: the blocks' probabilities rest on
    /// moments that are themselves too uncertain there.
    static constexpr double kMaxNoiseShare = 0.7;
    /// Largest mean (|soft| - 1)² over a block that correction may touch,
    /// unless the measured noise accounts for more (kSpreadOverNoise times
    /// it): a clean signal gives about 0, noise alone about 0.57 (|soft| of
    /// Gaussian noise scaled to a mean of 1). Keeps the flywheel from
    /// correcting a sudden burst of noise into blocks before the moments follow.
    static constexpr double kMaxBlockSpread = 0.5;
    static constexpr double kSpreadOverNoise = 2.0;
    /// Above this noise power over the squared amplitude (a symbol SNR of
    /// 8 dB), measured and in the block's own symbols (its spread), clean
    /// blocks are checked by their soft symbols too; and below it a clean
    /// block A tells the station's PI alone.
    static constexpr double kVerifyNoiseShare = 0.15;
    static constexpr double kMaxVerifiedSpread = 1.0;
    static constexpr std::size_t kLossRun = 10;  ///< uncorrectable blocks in a row that drop the grid
    /// Uncorrectable blocks in a row after which the grid one bit either
    /// side is tried (a bit slipped by the symbol timing): the block in
    /// which the slip falls fails, and so does the next, shifted by a bit.
    /// The shifted grid is taken when its last two blocks carry their
    /// offsets clean, which noise on a right grid gives about once in a
    /// million tries. (Soft decisions there moved right grids at 12 dB C/N:
    /// a block shifted by a bit is close to a word of the cyclic code.)
    /// A fresh acquisition needs kLossRun blocks and then a triple.
    static constexpr std::size_t kSlipRun = 2;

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
        double time_s = 0.0;
        double earlier = 0.0;  // the two symbols it is decoded from
        double later = 0.0;
        double spread = 0.0;             // (|soft| - 1)² of its later symbol
        std::uint64_t timing_moves = 0;  // of the symbol timing before both its symbols
    };
    struct Detection {
        std::uint64_t position = 0;  // index of the block's last bit
        BlockType type = BlockType::none;
    };

    void take_bit(const Bit& bit);
    [[nodiscard]] std::uint32_t block_ending_at(std::uint64_t last) const;
    // The 27 symbols the block ending at bit `last` is decoded from.
    [[nodiscard]] std::array<double, kRdsBlockSymbols> symbols_ending_at(std::uint64_t last) const;
    void acquire(std::uint64_t last, BlockType type);
    // Every bit of the block ending at `last` on the symbol timing of the bit at `now`.
    [[nodiscard]] bool settled_block(std::uint64_t last, std::uint64_t now) const;
    void decode_block(std::uint64_t last, std::size_t place);
    void finish_group();
    [[nodiscard]] bool may_correct(std::uint64_t last) const;
    // The block `word` ending at bit `last` as a burst of weak bits.
    [[nodiscard]] std::optional<std::uint32_t> burst_correct(std::uint32_t word, std::uint64_t last,
                                                             std::span<const BlockType> candidates) const;
    // Mean (|soft| - 1)² of the symbols of the block ending at bit `last`.
    [[nodiscard]] double block_spread(std::uint64_t last) const;
    // The block ending at bit `last`, decoded from its soft symbols as one
    // of the candidate offsets, when the decision can be trusted.
    [[nodiscard]] std::optional<RdsSoftCorrection> soft_correct(std::uint64_t last,
                                                                std::span<const BlockType> candidates,
                                                                bool partner = false) const;
    // Blocks up to three before the one ending at `last` (of type `type`)
    // that soft decoding finds with the offsets the group order puts there.
    [[nodiscard]] std::size_t soft_partners(std::uint64_t last, BlockType type) const;
    // The block ending at `last` carries the offset of group place `place` clean.
    [[nodiscard]] bool holds_block(std::uint64_t last, std::size_t place) const;
    // After failed blocks on the grid, moves it by a bit when the grid one
    // bit either side of the block that ended at `last - 1` holds its last two blocks.
    void try_slipped_grid(std::uint64_t last);

    RdsSoftBlockDecoder soft_;
    RdsBurstTable bursts_;
    RdsSymbolStatistics statistics_;
    RdsPiTracker pi_;
    RdsGroupAssembly assembly_;
    std::array<Bit, kHistory> bits_{};
    std::uint64_t bit_count_ = 0;
    std::uint32_t word_ = 0;  // the last 26 bits, last received in bit 0
    double previous_symbol_ = 0.0;
    std::uint64_t previous_moves_ = 0;
    bool have_previous_ = false;
    std::array<Detection, 8> detections_{};
    std::size_t detection_at_ = 0;
    bool synced_ = false;
    std::uint64_t next_block_end_ = 0;  // index of the last bit of the next block on the grid
    std::size_t next_place_ = 0;        // its place in the group: 0 A, 1 B, 2 C/C', 3 D
    std::size_t failed_run_ = 0;
    std::uint64_t slip_check_at_ = 0;     // bit at which the grid either side is tried (0: none pending)
    std::uint64_t last_decoded_end_ = 0;  // last bit of the latest block decoded on any grid
    bool any_decoded_ = false;
    std::uint64_t sent_end_ = kRdsBlockBits - 1;  // bit that ends the next block counted as sent
    RdsSyncCounts counts_;
};

}  // namespace fmana
