// SPDX-License-Identifier: Apache-2.0
// Soft-decision block decoding against an exhaustive search: for noisy
// symbols of a known block, the decoder's block must be the one of all 65536
// carrying the offset whose symbols need the cheapest flips, its cost that
// of those flips, and its probability that block's share of the likelihood
// summed over all 65536. The PI path's encoder and cost against the same.
#include "rds/stream/soft_block.hpp"
#include "rds/code/rds_code.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace fmana {
namespace {

using Symbols = std::array<double, kRdsBlockSymbols>;

// The symbols of a 26-bit block after a symbol of sign `first`: each data
// bit of 1 changes the sign.
Symbols symbols_of(std::uint32_t word, bool first) {
    Symbols s{};
    bool sign = first;
    s[0] = sign ? 1.0 : -1.0;
    for (std::size_t j = 0; j < kRdsBlockBits; ++j) {
        sign = sign != (((word >> (kRdsBlockBits - 1 - j)) & 1U) != 0);
        s[j + 1] = sign ? 1.0 : -1.0;
    }
    return s;
}

// Exhaustive: the cost of every block with the offset (the cheaper of its two
// symbol sequences), the cheapest, and Σ e^{-cost} over both sequences of all.
struct Search {
    std::uint32_t best = 0;
    double best_cost = std::numeric_limits<double>::infinity();
    double total = 0.0;
};
Search search(const Symbols& y, double llr, synth::RdsOffset offset) {
    Search r;
    for (std::uint32_t info = 0; info < 65536; ++info) {
        const std::uint32_t word = synth::rds_block_word(static_cast<std::uint16_t>(info), offset);
        for (const bool first : {false, true}) {
            const Symbols s = symbols_of(word, first);
            double cost = 0.0;
            for (std::size_t k = 0; k < kRdsBlockSymbols; ++k) {
                cost += (s[k] > 0.0) != (y[k] >= 0.0) ? llr * std::abs(y[k]) : 0.0;
            }
            r.total += std::exp(-cost);
            if (cost < r.best_cost) {
                r.best_cost = cost;
                r.best = word;
            }
        }
    }
    return r;
}

TEST(SoftBlock, DecisionIsTheMostLikelyBlockAndItsProbabilityIsItsShare) {
    const RdsSoftBlockDecoder decoder;
    std::mt19937_64 random(20261215);
    std::normal_distribution<double> noise(0.0, 0.6);  // about 6 symbols in 100 of the wrong sign
    constexpr double kLlr = 2.0 / (0.6 * 0.6);
    const std::array<synth::RdsOffset, 3> offsets = {synth::RdsOffset::A, synth::RdsOffset::Cprime,
                                                     synth::RdsOffset::D};
    for (int trial = 0; trial < 6; ++trial) {
        const auto offset = offsets[static_cast<std::size_t>(trial) % offsets.size()];
        const std::uint32_t sent = synth::rds_block_word(static_cast<std::uint16_t>(0x4001 + 977 * trial), offset);
        Symbols y = symbols_of(sent, trial % 2 == 0);
        for (double& v : y) {
            v += noise(random);
        }
        const std::uint16_t syndrome = rds_syndrome(synth::rds_block_word(0, offset));
        const SoftBlockDecision d = decoder.decode(y, kLlr, syndrome);
        const Search s = search(y, kLlr, offset);
        EXPECT_EQ(d.word, s.best) << trial;
        EXPECT_NEAR(d.cost, s.best_cost, 1e-9) << trial;
        EXPECT_EQ(rds_syndrome(d.word), syndrome);
        // The decoder sums over every set of flips with the offset's syndrome,
        // relative to the signs as received: the same sum as over both symbol
        // sequences of every block (each set is one of them).
        EXPECT_NEAR(d.total, s.total, 1e-9 * s.total) << trial;
        EXPECT_NEAR(d.posterior, std::exp(-s.best_cost) / s.total, 1e-9) << trial;
        EXPECT_NEAR(RdsSoftBlockDecoder::word_cost(y, kLlr, s.best), s.best_cost, 1e-9) << trial;
    }
}

TEST(SoftBlock, CleanSymbolsNeedNothingAndOneWeakErrorIsCorrected) {
    const RdsSoftBlockDecoder decoder;
    const std::uint32_t sent = synth::rds_block_word(0xC0DE, synth::RdsOffset::B);
    const std::uint16_t syndrome = rds_syndrome(synth::rds_block_word(0, synth::RdsOffset::B));
    Symbols y = symbols_of(sent, true);
    SoftBlockDecision d = decoder.decode(y, 5.0, syndrome);
    EXPECT_EQ(d.word, sent);
    EXPECT_EQ(d.flips, 0U);
    EXPECT_EQ(d.cost, 0.0);
    EXPECT_GT(d.posterior, 0.999);
    y[13] *= -0.2;  // one weak symbol of the wrong sign: two data bits wrong
    EXPECT_NE(RdsSoftBlockDecoder::hard_word(y), sent);
    d = decoder.decode(y, 5.0, syndrome);
    EXPECT_EQ(d.word, sent);
    EXPECT_EQ(d.flips, 1U);
    EXPECT_NEAR(d.cost, 1.0, 1e-12);  // 5 per unit · 0.2
}

TEST(SoftBlock, EncodeGivesTheGeneratorsBlock) {
    const RdsSoftBlockDecoder decoder;
    for (const auto offset : {synth::RdsOffset::A, synth::RdsOffset::B, synth::RdsOffset::C, synth::RdsOffset::Cprime,
                              synth::RdsOffset::D}) {
        const std::uint16_t syndrome = rds_syndrome(synth::rds_block_word(0, offset));
        for (const std::uint16_t info : std::array<std::uint16_t, 4>{0x0000, 0x4001, 0xFFFF, 0x1234}) {
            EXPECT_EQ(decoder.encode(info, syndrome), synth::rds_block_word(info, offset));
        }
    }
}

TEST(SoftBlock, NoiseOnlyGivesNoConfidentDecision) {
    // Symbols with no signal (amplitude 0): whatever block is the cheapest,
    // thousands are nearly as likely.
    const RdsSoftBlockDecoder decoder;
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    Symbols y{};
    for (double& v : y) {
        v = noise(random);
    }
    const SoftBlockDecision d = decoder.decode(y, 1.0, rds_syndrome(synth::rds_block_word(0, synth::RdsOffset::A)));
    EXPECT_LT(d.posterior, 0.5);
}

}  // namespace
}  // namespace fmana
