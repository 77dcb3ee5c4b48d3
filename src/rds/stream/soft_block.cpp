// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/soft_block.hpp"
#include "rds/code/rds_code.hpp"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <limits>

namespace fmana {
namespace {

constexpr std::uint32_t kFirstBit = 1U << (kRdsBlockBits - 1);

}  // namespace

RdsSoftBlockDecoder::RdsSoftBlockDecoder() {
    // Symbol k (0: the one before the block) turns data bits k - 1 and k,
    // where they belong to the block; bit j is held in bit 25 - j.
    for (std::size_t k = 0; k < kRdsBlockSymbols; ++k) {
        std::uint32_t bits = 0;
        if (k >= 1) {
            bits |= kFirstBit >> (k - 1);
        }
        if (k < kRdsBlockBits) {
            bits |= kFirstBit >> k;
        }
        flip_bits_[k] = bits;
        flip_syndrome_[k] = rds_syndrome(bits);
    }
    // The syndrome is linear and maps the ten check bits one to one.
    for (std::uint16_t c = 0; c < kSyndromes; ++c) {
        check_of_syndrome_[rds_syndrome(c)] = c;
    }
}

std::uint32_t RdsSoftBlockDecoder::encode(std::uint16_t info, std::uint16_t syndrome) const {
    const std::uint32_t high = static_cast<std::uint32_t>(info) << kRdsCheckBits;
    const auto wanted = static_cast<std::uint16_t>((rds_syndrome(high) ^ syndrome) & (kSyndromes - 1));
    return high | check_of_syndrome_[wanted];
}

double RdsSoftBlockDecoder::word_cost(std::span<const double, kRdsBlockSymbols> symbols, double llr_per_unit,
                                      std::uint32_t word) {
    // Flipping symbols k and k + 1 differently turns bit k: walking along the
    // bits to change gives the symbols to flip, from either first symbol.
    const std::uint32_t errors = hard_word(symbols) ^ word;
    double cost_from_kept = 0.0;  // the first symbol kept
    double cost_from_flipped = 0.0;
    bool flip = false;
    for (std::size_t k = 0; k < kRdsBlockSymbols; ++k) {
        if (k > 0) {
            flip = flip != (((errors >> (kRdsBlockBits - k)) & 1U) != 0);
        }
        const double value = std::isfinite(symbols[k]) ? symbols[k] : 0.0;
        const double c = llr_per_unit * std::abs(value);
        (flip ? cost_from_kept : cost_from_flipped) += c;
    }
    return std::min(cost_from_kept, cost_from_flipped);
}

std::uint32_t RdsSoftBlockDecoder::hard_word(std::span<const double, kRdsBlockSymbols> symbols) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < kRdsBlockBits; ++j) {
        const bool change = (symbols[j] < 0.0) != (symbols[j + 1] < 0.0);
        word = (word << 1U) | (change ? 1U : 0U);
    }
    return word;
}

SoftBlockDecision RdsSoftBlockDecoder::decode(std::span<const double, kRdsBlockSymbols> symbols, double llr_per_unit,
                                              std::uint16_t syndrome) const {
    SoftBlockDecision decision;
    const std::uint32_t word = hard_word(symbols);
    const auto wanted = static_cast<std::uint16_t>(rds_syndrome(word) ^ syndrome);
    // cost[s]: the least cost of a set of flips (among the symbols seen so
    // far) whose syndromes add up to s; weight[s]: Σ e^{-cost} over all such
    // sets. Flipping symbol k pairs s with s ^ v_k, so both are updated
    // together in place.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::array<double, kSyndromes> cost{};
    std::array<double, kSyndromes> weight{};
    cost.fill(kNone);
    cost[0] = 0.0;
    weight[0] = 1.0;
    std::array<std::bitset<kSyndromes>, kRdsBlockSymbols> flipped{};
    for (std::size_t k = 0; k < kRdsBlockSymbols; ++k) {
        const std::uint16_t v = flip_syndrome_[k];
        const double value = std::isfinite(symbols[k]) ? symbols[k] : 0.0;
        const double c = llr_per_unit * std::abs(value);
        const double r = std::exp(-c);
        if (v == 0) {
            continue;  // turns no syndrome bit (not so for this code): only adds cost
        }
        const auto high = static_cast<std::uint16_t>(std::bit_floor(static_cast<unsigned>(v)));
        for (std::uint16_t s = 0; s < kSyndromes; ++s) {
            if ((s & high) != 0) {
                continue;
            }
            const auto t = static_cast<std::uint16_t>(s ^ v);
            const double cs = cost[s];
            const double ct = cost[t];
            if (ct + c < cs) {
                cost[s] = ct + c;
                flipped[k].set(s);
            }
            if (cs + c < ct) {
                cost[t] = cs + c;
                flipped[k].set(t);
            }
            const double ws = weight[s];
            const double wt = weight[t];
            weight[s] = ws + wt * r;
            weight[t] = wt + ws * r;
        }
    }
    if (!(cost[wanted] < kNone) || !(weight[wanted] > 0.0)) {
        return decision;  // no set reaches it (cannot happen for a full-rank code)
    }
    std::uint32_t errors = 0;
    std::uint16_t s = wanted;
    for (std::size_t k = kRdsBlockSymbols; k-- > 0;) {
        if (flipped[k].test(s)) {
            errors ^= flip_bits_[k];
            s = static_cast<std::uint16_t>(s ^ flip_syndrome_[k]);
            ++decision.flips;
        }
    }
    decision.word = word ^ errors;
    decision.cost = cost[wanted];
    decision.posterior = std::exp(-cost[wanted]) / weight[wanted];
    decision.total = weight[wanted];
    return decision;
}

}  // namespace fmana
