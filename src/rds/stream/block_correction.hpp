// SPDX-License-Identifier: Apache-2.0
// Correction of one block of the whole-recording decoder from its soft
// symbols: the 27 symbols a block's 26 bits are decoded from (see
// soft_block.hpp), the log-likelihood ratio per unit of |soft| that weighs
// them, and the offset the block must carry. Two ways, for two situations:
//  - as a burst of up to kMaxBurst bits (IEC 62106, annex B), all of them
//    weak: for a good signal whose block the soft decision leaves open (the
//    loops still settling) or whose symbols the moments cannot judge yet;
//  - as the likeliest block carrying the offset (soft_block.hpp), kept only
//    when that decision is nearly certain and explains the errors by noise
//    as strong as measured: noise turned into a valid-looking block would
//    be a wrong block, and a lost block is better than a wrong one.
// Blocks A and C' carry the station's PI (IEC 62106, 3.2.1.1): once it is
// known, they are decoded as that PI unless the symbols make it unlikely.
#pragma once

#include "rds/code/rds_types.hpp"
#include "rds/stream/soft_block.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fmana {

/// The error pattern of every burst of up to kMaxBurst bits within a block,
/// by its syndrome (the code gives each a syndrome of its own).
class RdsBurstTable {
public:
    /// Longest burst corrected: what the code corrects (IEC 62106, annex B).
    static constexpr std::size_t kMaxBurst = 5;

    RdsBurstTable();
    /// The burst with this syndrome, first bit sent in bit 25; 0: none.
    [[nodiscard]] std::uint32_t pattern(std::uint16_t syndrome) const { return burst_[syndrome & 0x3FFU]; }

private:
    std::array<std::uint32_t, 1024> burst_{};
};

/// A bit may be flipped by burst correction only when the weaker of its two
/// symbols is under this share of the amplitude (1): a strong symbol's sign
/// is right even at a good signal, so a burst over one is not what went wrong.
inline constexpr double kRdsMaxFlipReliability = 0.5;

/// The block received as `word` (the symbols' signs, first bit in bit 25)
/// corrected into one carrying `offset` by flipping a burst of up to
/// kMaxBurst bits, every one of them weak; nothing when no such burst gives
/// the offset, or one of its bits is strong.
[[nodiscard]] std::optional<std::uint32_t> rds_burst_correct(const RdsBurstTable& bursts, std::uint32_t word,
                                                             std::span<const double, kRdsBlockSymbols> symbols,
                                                             BlockType offset);

/// Probability that a block A or C' carries the station's known PI.
inline constexpr double kRdsPiPrior = 0.9;
/// Largest Σ log-likelihood ratio of the symbols a correction flips, as
/// Gaussian noise of the measured power gives it (without
/// RdsSymbolStatistics::kLlrScale): the errors must be ones the measured
/// noise plausibly makes (e^-14: well beyond what the noise at the
/// sensitivity limit does to a block).
inline constexpr double kRdsMaxCost = 14.0;

struct RdsSoftCorrection {
    std::uint32_t word = 0;  ///< the block decided, first bit in bit 25
    double posterior = 0.0;  ///< its probability among the blocks carrying the offset
    bool by_pi = false;      ///< decided as the station's known PI
};

/// The block carrying `offset` decided from its symbols (llr_per_unit: the
/// log-likelihood ratio of a symbol's sign per unit of |soft|): the
/// likeliest one, or for A and C' with a known PI that PI's, held
/// kRdsPiPrior likely. Nothing unless the decision's probability is at least
/// least_posterior and its cost within kRdsMaxCost.
[[nodiscard]] std::optional<RdsSoftCorrection> rds_soft_correct(const RdsSoftBlockDecoder& decoder,
                                                                std::span<const double, kRdsBlockSymbols> symbols,
                                                                double llr_per_unit, BlockType offset,
                                                                std::optional<std::uint16_t> known_pi,
                                                                double least_posterior);

}  // namespace fmana
