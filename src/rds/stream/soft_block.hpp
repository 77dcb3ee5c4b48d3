// SPDX-License-Identifier: Apache-2.0
// Soft-decision decoding of one RDS block from its biphase symbols. The
// data bit is the change of sign between two symbols (differential coding,
// IEC 62106, 1.7), so a block's 26 bits come from 27 symbols: the last one of
// the block before and its own 26. A symbol received with the wrong sign
// turns two neighbouring bits, and the code's syndrome is linear, so each
// symbol's error adds a fixed syndrome. The decoder finds the set of symbols
// whose flipping gives the offset's syndrome at the least cost (the sum of
// their log-likelihood ratios): the maximum-likelihood block among the 2^16
// that carry that offset. It also sums the likelihood of every set that
// does, so it can tell how sure the decision is: the decision's share of
// that sum is its probability given that the block carries the offset.
#pragma once

#include "rds/code/rds_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

inline constexpr std::size_t kRdsBlockSymbols = kRdsBlockBits + 1;

struct SoftBlockDecision {
    std::uint32_t word = 0;  ///< the block decided, first bit sent in bit 25
    double cost = 0.0;       ///< Σ log-likelihood ratio of the symbols flipped
    double posterior = 0.0;  ///< probability of the decision among the blocks carrying the offset
    double total = 0.0;      ///< Σ e^{-cost} over every set of flips giving the offset (the sum behind posterior)
    std::size_t flips = 0;   ///< symbols flipped
};

class RdsSoftBlockDecoder {
public:
    RdsSoftBlockDecoder();

    /// symbols: soft values whose sign is the symbol (any scale); llr_per_unit:
    /// the log-likelihood ratio of a symbol's sign per unit of |value|
    /// (2a/σ² for amplitude a in Gaussian noise of variance σ²); syndrome:
    /// that of the offset word the block must carry.
    [[nodiscard]] SoftBlockDecision decode(std::span<const double, kRdsBlockSymbols> symbols, double llr_per_unit,
                                           std::uint16_t syndrome) const;

    /// The 26-bit block the symbols' signs give (a non-negative value counts as positive).
    [[nodiscard]] static std::uint32_t hard_word(std::span<const double, kRdsBlockSymbols> symbols);

    /// The block carrying info whose syndrome is `syndrome` (an offset's).
    [[nodiscard]] std::uint32_t encode(std::uint16_t info, std::uint16_t syndrome) const;

    /// Σ log-likelihood ratio of the symbols that must be flipped for the
    /// symbols to give `word` (the cheaper of the two symbol sequences that do).
    [[nodiscard]] static double word_cost(std::span<const double, kRdsBlockSymbols> symbols, double llr_per_unit,
                                          std::uint32_t word);

private:
    static constexpr std::size_t kSyndromes = 1024;
    std::array<std::uint16_t, kRdsBlockSymbols> flip_syndrome_{};  // syndrome of the bits symbol k turns
    std::array<std::uint32_t, kRdsBlockSymbols> flip_bits_{};
    std::array<std::uint16_t, kSyndromes> check_of_syndrome_{};  // the 10 check bits with that syndrome
};

}  // namespace fmana
