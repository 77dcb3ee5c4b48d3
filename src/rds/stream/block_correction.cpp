// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/block_correction.hpp"
#include "rds/code/rds_code.hpp"
#include "rds/stream/symbol_statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace fmana {
namespace {

constexpr std::uint32_t kBlockMask = (1U << kRdsBlockBits) - 1U;
constexpr std::size_t kBlockBits = kRdsBlockBits;

}  // namespace

RdsBurstTable::RdsBurstTable() {
    // Every burst of up to kMaxBurst bits within a block (first and last bit
    // in error) by its syndrome; the code gives each a syndrome of its own.
    for (std::uint32_t start = 0; start < kRdsBlockBits; ++start) {
        for (std::uint32_t pattern = 1; pattern < (1U << kMaxBurst); pattern += 2) {
            const std::uint64_t error = static_cast<std::uint64_t>(pattern) << start;
            if (error > kBlockMask) {
                continue;
            }
            const auto e = static_cast<std::uint32_t>(error);
            std::uint32_t& slot = burst_[rds_syndrome(e)];
            if (slot == 0 || std::popcount(e) < std::popcount(slot)) {
                slot = e;
            }
        }
    }
}

std::optional<std::uint32_t> rds_burst_correct(const RdsBurstTable& bursts, std::uint32_t word,
                                               std::span<const double, kRdsBlockSymbols> symbols, BlockType offset) {
    if (offset == BlockType::none) {
        return std::nullopt;
    }
    const std::uint32_t pattern = bursts.pattern(rds_syndrome(word) ^ rds_offset_syndrome(offset));
    if (pattern == 0) {
        return std::nullopt;
    }
    // Bit j of the word (counted from the last bit sent) is decoded from
    // symbols 25 - j and 26 - j; it is as reliable as the weaker of the two.
    for (std::size_t j = 0; j < kBlockBits; ++j) {
        const double reliability = std::min(std::abs(symbols[kBlockBits - 1 - j]), std::abs(symbols[kBlockBits - j]));
        if (((pattern >> j) & 1U) != 0 && !(reliability <= kRdsMaxFlipReliability)) {
            return std::nullopt;
        }
    }
    return word ^ pattern;
}

std::optional<RdsSoftCorrection> rds_soft_correct(const RdsSoftBlockDecoder& decoder,
                                                  std::span<const double, kRdsBlockSymbols> symbols,
                                                  double llr_per_unit, BlockType offset,
                                                  std::optional<std::uint16_t> known_pi, double least_posterior) {
    if (offset == BlockType::none) {
        return std::nullopt;
    }
    const std::uint16_t syndrome = rds_offset_syndrome(offset);
    const SoftBlockDecision d = decoder.decode(symbols, llr_per_unit, syndrome);
    double posterior = d.posterior;
    double cost = d.cost;
    std::uint32_t word = d.word;
    const bool by_pi = (offset == BlockType::A || offset == BlockType::Cprime) && known_pi.has_value();
    if (by_pi) {
        // The block is the PI's unless the symbols make that unlikely. Its
        // probability, with the PI's block held kRdsPiPrior likely and the
        // other 65535 blocks the rest between them:
        word = decoder.encode(*known_pi, syndrome);
        cost = RdsSoftBlockDecoder::word_cost(symbols, llr_per_unit, word);
        const double own = kRdsPiPrior * std::exp(-cost);
        const double others = (1.0 - kRdsPiPrior) / 65535.0 * std::max(0.0, d.total - std::exp(-cost));
        posterior = own + others > 0.0 ? own / (own + others) : 0.0;
    }
    if (posterior >= least_posterior && cost / RdsSymbolStatistics::kLlrScale <= kRdsMaxCost) {
        return RdsSoftCorrection{word, posterior, by_pi};
    }
    return std::nullopt;
}

}  // namespace fmana
