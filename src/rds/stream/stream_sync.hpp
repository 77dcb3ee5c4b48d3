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
// that does not is decoded from its soft symbols (the most likely block
// carrying that offset, see soft_block.hpp), and kept only when that
// decision is nearly certain (kMinPosterior), explains the errors by noise
// as strong as measured (kMaxCost), and the block's symbols are not noise
// (kMaxBlockSpread, kMaxNoiseShare): noise turned into a valid-looking block
// would be a wrong block, and a lost block is better than a wrong one. At a
// low signal-to-noise ratio clean blocks pass the same test. Blocks A and C'
// are decoded as the station's PI once it is known (from a clean block A at
// a good signal, or two blocks A that agree); a clean block A with another
// PI counts once a second one confirms it. A corrected block alone in its
// group is withdrawn. The symbols' amplitude and noise come from their
// second and fourth moments over the last thousand symbols or so.
// Synchronisation is dropped after a run of uncorrectable blocks, and a
// fresh triple of offsets on another grid takes over from a grid whose last
// two blocks failed.
#pragma once

#include "rds/code/rds_types.hpp"
#include "rds/stream/raw_group.hpp"
#include "rds/stream/soft_block.hpp"
#include "rds/stream/symbol_recovery.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
    /// At a good signal a block the soft decision leaves open is corrected
    /// as a burst of up to kMaxBurst bits, when every bit corrected is weak
    /// (the weaker of its two symbols under kMaxFlipReliability of the amplitude).
    static constexpr std::size_t kMaxBurst = 5;
    static constexpr double kMaxFlipReliability = 0.5;
    /// Least probability of a corrected block among all blocks carrying
    /// its offset, given the symbols; and the same before the station's PI
    /// is known (nothing then checks blocks A and C').
    static constexpr double kMinPosterior = 0.999;
    static constexpr double kMinPosteriorWithoutPi = 0.9999;
    /// The moments count the symbols' amplitude jitter (the shaped symbols'
    /// overlap at the centre, timing and phase wander) as noise, though it
    /// rarely changes a sign: the log-likelihood ratios are taken this much
    /// surer than Gaussian noise of the measured power would make them. The
    /// value, with the two probabilities above, is the one the sensitivity
    /// measurement (fmana rds-sensitivity) found best: most blocks decoded at
    /// 11 to 12 dB C/N with under 1 % of them wrong at every C/N.
    static constexpr double kLlrScale = 1.5;
    /// Above this noise power over the squared amplitude (a symbol SNR of
    /// 1.5 dB) nothing is corrected: the blocks' probabilities rest on
    /// moments that are themselves too uncertain there.
    static constexpr double kMaxNoiseShare = 0.7;
    /// Largest Σ log-likelihood ratio of the symbols a correction flips, as
    /// Gaussian noise of the measured power gives it (without kLlrScale): the
    /// errors must be ones the measured noise plausibly makes (e^-14: well
    /// beyond what the noise at the sensitivity limit does to a block).
    static constexpr double kMaxCost = 14.0;
    /// The symbols never count as surer than at this noise power over the
    /// squared amplitude (a symbol SNR of 10 dB): clicks and interference are
    /// not Gaussian, and a measured noise near zero would trust every sign.
    static constexpr double kMinNoiseShare = 0.1;
    /// The log-likelihood ratio per unit of |soft| while the moments find no
    /// signal: that of the noise floor above, so only symbols much weaker
    /// than the amplitude (1) are ever flipped.
    static constexpr double kCautiousLlr = kLlrScale * 2.0 / kMinNoiseShare;
    /// Largest mean (|soft| - 1)² over a block that correction may touch,
    /// unless the measured noise accounts for more (kSpreadOverNoise times
    /// it): a clean signal gives about 0, noise alone about 0.57 (|soft| of
    /// Gaussian noise scaled to a mean of 1). Keeps the flywheel from
    /// correcting a sudden burst of noise into blocks before the moments follow.
    static constexpr double kMaxBlockSpread = 0.5;
    static constexpr double kSpreadOverNoise = 2.0;
    /// Probability that a block A or C' carries the station's known PI.
    static constexpr double kPiPrior = 0.9;
    /// Above this noise power over the squared amplitude (a symbol SNR of
    /// 8 dB), measured and in the block's own symbols (its spread), clean
    /// blocks are checked by their soft symbols too.
    static constexpr double kVerifyNoiseShare = 0.15;
    static constexpr double kMaxVerifiedSpread = 1.0;
    /// Smoothing of the moments: about 1024 symbols (0.9 s).
    static constexpr double kMomentSmoothing = 1.0 / 1024.0;
    static constexpr double kMomentClip = 4.0;
    /// Symbols left out while the loops settle (0.2 s), and symbols
    /// (these included) before the moments are used.
    static constexpr std::size_t kMomentSettling = 256;
    static constexpr std::size_t kMomentWarmUp = 768;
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
        double time_s = 0.0;
        double earlier = 0.0;  // the two symbols it is decoded from
        double later = 0.0;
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
    [[nodiscard]] bool may_correct(std::uint64_t last) const;
    [[nodiscard]] double llr_per_unit() const;
    // The block `word` ending at bit `last` as a burst of weak bits.
    [[nodiscard]] std::optional<std::uint32_t> burst_correct(std::uint32_t word, std::uint64_t last, std::size_t place,
                                                             std::span<const BlockType> candidates) const;
    // Mean (|soft| - 1)² of the symbols of the block ending at bit `last`.
    [[nodiscard]] double block_spread(std::uint64_t last) const;
    // The block ending at bit `last`, decoded from its soft symbols as one
    // of the candidate offsets, when the decision can be trusted.
    struct SoftFix {
        std::uint32_t word = 0;
        bool by_pi = false;  // the station's known PI
    };
    [[nodiscard]] std::optional<SoftFix> soft_correct(std::uint64_t last, std::size_t place,
                                                      std::span<const BlockType> candidates,
                                                      bool partner = false) const;
    // Blocks up to three before the one ending at `last` (of type `type`)
    // that soft decoding finds with the offsets the group order puts there.
    [[nodiscard]] std::size_t soft_partners(std::uint64_t last, BlockType type) const;
    void measure(double value);

    RdsSoftBlockDecoder soft_;
    std::array<std::uint32_t, 1024> burst_{};  // syndrome -> error pattern of a burst of up to 5 bits (0: none)
    std::size_t measured_ = 0;                 // symbols the moments have taken, up to kMomentWarmUp
    double moment2_ = 0.0;                     // smoothed soft², soft⁴
    double moment4_ = 0.0;
    // σ²/a² of the symbols, and the log-likelihood ratio per unit of |soft|.
    // Until the moments are measured: no check of clean blocks, and
    // corrections only of symbols much weaker than the amplitude (1), as
    // at the floor of the noise.
    double noise_share_ = 0.0;
    double llr_per_unit_ = 0.0;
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
    std::uint16_t pending_pi_ = 0;  // another PI, from one clean block A
    bool has_pending_pi_ = false;
    RdsRawGroup group_;
    std::array<bool, kRdsGroupBlocks> vouched_{};  // received clean, or as the known PI
    bool group_open_ = false;
    std::array<RdsRawGroup, kMaxGroups> done_{};
    std::size_t done_count_ = 0;
    RdsSyncCounts counts_;
};

}  // namespace fmana
