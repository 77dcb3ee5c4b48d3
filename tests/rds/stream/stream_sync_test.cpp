// SPDX-License-Identifier: Apache-2.0
// Block synchronisation of the whole-recording decoder at the level of
// symbols: groups coded by the signal generator (check bits, offsets,
// differential coding) as soft symbols of ±1, with symbols weakened or
// inverted. Short bursts on weak symbols are corrected; errors on strong
// symbols and longer bursts lose the block and never give a wrong one;
// noise does not synchronise; a slipped bit costs a few blocks.
#include "rds/stream/stream_sync.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace fmana {
namespace {

constexpr std::size_t kGroups = 12;

std::vector<synth::RdsGroup> numbered() {
    std::vector<synth::RdsGroup> groups;
    for (std::size_t k = 0; k < kGroups; ++k) {
        synth::RdsGroup g;
        g.blocks = {0x4001, 0x5000, static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(0xFFFFU ^ k)};
        groups.push_back(g);
    }
    return groups;
}

// The symbols as sent: +1 for a coded 1, -1 for a coded 0.
std::vector<double> symbols_of(const std::vector<synth::RdsGroup>& groups) {
    const auto coded = synth::rds_differential_encode(synth::rds_group_bits(groups));
    std::vector<double> out;
    for (const std::uint8_t b : coded) {
        out.push_back(b != 0 ? 1.0 : -1.0);
    }
    return out;
}

std::vector<RdsRawGroup> decode(const std::vector<double>& symbols) {
    RdsStreamSync sync;
    std::vector<RdsRawGroup> out;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        RdsSoftSymbol s;
        s.value = symbols[k];
        s.time_s = static_cast<double>(k) / 1187.5;
        for (const RdsRawGroup& g : sync.add(s)) {
            out.push_back(g);
        }
    }
    for (const RdsRawGroup& g : sync.flush()) {
        out.push_back(g);
    }
    return out;
}

// Block b of group k starts at symbol 104k + 26b; symbol n carries data bit n
// together with symbol n - 1.
constexpr std::size_t symbol_at(std::size_t group, std::size_t block, std::size_t bit) {
    return 104 * group + 26 * block + bit;
}

// Every received block is the one sent; returns the number received.
std::size_t check_received(const std::vector<RdsRawGroup>& got, const std::vector<synth::RdsGroup>& sent) {
    std::size_t received = 0;
    for (const RdsRawGroup& g : got) {
        const auto k = static_cast<std::size_t>(std::lround(g.time_s / (104.0 / 1187.5)));
        for (std::size_t b = 0; b < 4; ++b) {
            if (g.received[b]) {
                EXPECT_LT(k, sent.size());
                if (k < sent.size()) {
                    EXPECT_EQ(g.info[b], sent[k].blocks[b]) << "group " << k << " block " << b;
                }
                ++received;
            }
        }
    }
    return received;
}

TEST(StreamSync, CleanSymbolsGiveEveryGroup) {
    const auto sent = numbered();
    const auto got = decode(symbols_of(sent));
    // The first symbol only starts the differential decoding: the first
    // group's block A lacks its first bit and is lost.
    ASSERT_EQ(got.size(), kGroups);
    EXPECT_FALSE(got[0].received[0]);
    EXPECT_EQ(check_received(got, sent), 4 * kGroups - 1);
}

TEST(StreamSync, ShortBurstOnWeakSymbolsIsCorrected) {
    const auto sent = numbered();
    auto symbols = symbols_of(sent);
    // One symbol received with the wrong sign at a third of the amplitude:
    // two data bits in error, both unreliable (a burst of two).
    symbols[symbol_at(5, 2, 7)] *= -0.3;
    // Two neighbouring symbols wrong: a burst of three bits.
    symbols[symbol_at(8, 1, 10)] *= -0.2;
    symbols[symbol_at(8, 1, 11)] *= -0.4;
    const auto got = decode(symbols);
    EXPECT_EQ(check_received(got, sent), 4 * kGroups - 1);
    ASSERT_EQ(got.size(), kGroups);
    EXPECT_TRUE(got[5].corrected[2]);
    EXPECT_TRUE(got[8].corrected[1]);
}

TEST(StreamSync, ErrorsThatCannotBeTrustedLoseTheBlock) {
    const auto sent = numbered();
    auto symbols = symbols_of(sent);
    symbols[symbol_at(4, 3, 9)] *= -1.0;  // a strong symbol of the wrong sign: a correction would be a guess
    for (const std::size_t bit : {2U, 9U, 16U, 23U}) {
        symbols[symbol_at(7, 1, bit)] *= -0.2;  // weak, but spread over the block: no burst of five bits
    }
    const auto got = decode(symbols);
    ASSERT_EQ(got.size(), kGroups);
    EXPECT_FALSE(got[4].received[3]);
    EXPECT_FALSE(got[7].received[1]);
    EXPECT_EQ(check_received(got, sent), 4 * kGroups - 3);
}

TEST(StreamSync, NoiseDoesNotSynchronise) {
    std::mt19937_64 random(20261215);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> noise(60000);  // 50 s
    for (double& v : noise) {
        v = normal(random);
    }
    const auto got = decode(noise);
    EXPECT_TRUE(got.empty());
}

TEST(StreamSync, ASlippedBitCostsAFewBlocks) {
    const auto sent = numbered();
    auto symbols = symbols_of(sent);
    symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(symbol_at(5, 1, 3)));
    const auto got = decode(symbols);
    // Nothing wrong; the grid is found again within the next group, and
    // every group after that arrives whole.
    std::vector<RdsRawGroup> after;
    for (const RdsRawGroup& g : got) {
        if (g.time_s > 7.0 * 104.0 / 1187.5 - 0.01) {
            after.push_back(g);
        }
        for (std::size_t b = 0; b < 4; ++b) {
            if (g.received[b]) {
                EXPECT_EQ(g.info[b], b == 0 ? 0x4001 : b == 1 ? 0x5000 : g.info[b]);
            }
        }
        if (g.received[2] && g.received[3]) {
            EXPECT_EQ(g.info[3], 0xFFFFU ^ g.info[2]);
        }
    }
    ASSERT_EQ(after.size(), kGroups - 7);
    for (const RdsRawGroup& g : after) {
        EXPECT_EQ(g.received, (std::array<bool, 4>{true, true, true, true}));
    }
}

// A bit lost or gained by the symbol timing, at a noise where a clean
// triple of offsets (a fresh acquisition) comes seldom: the grid one bit
// either side is found from the blocks after the slip, without a fresh
// acquisition, and every later block decoded is the one sent.
TEST(StreamSync, ASlippedBitMovesTheGridWithoutAFreshAcquisition) {
    std::vector<synth::RdsGroup> sent;
    for (std::size_t k = 0; k < 60; ++k) {
        synth::RdsGroup g;
        g.blocks = {0x4001, 0x5000, static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(0xFFFFU ^ k)};
        sent.push_back(g);
    }
    const auto clean = symbols_of(sent);
    constexpr std::size_t kSlipGroup = 30;
    for (const bool lost : {true, false}) {
        // A symbol SNR of 7 dB (noise σ = 0.45): about one block in six
        // needs correction and few groups arrive with three clean offsets.
        std::mt19937_64 random(lost ? 7 : 8);
        std::normal_distribution<double> noise(0.0, 0.45);
        std::vector<double> symbols;
        for (std::size_t n = 0; n < clean.size(); ++n) {
            if (n == symbol_at(kSlipGroup, 2, 11)) {
                if (lost) {
                    continue;  // the timing skips a symbol: every later block ends a bit early
                }
                symbols.push_back(noise(random));  // the timing takes one between two: a bit late
            }
            symbols.push_back(clean[n] + noise(random));
        }
        RdsStreamSync sync;
        std::vector<RdsRawGroup> got;
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            RdsSoftSymbol s;
            s.value = symbols[k];
            s.time_s = static_cast<double>(k) / 1187.5;
            for (const RdsRawGroup& g : sync.add(s)) {
                got.push_back(g);
            }
        }
        EXPECT_EQ(sync.counts().acquisitions, 1U) << (lost ? "lost" : "gained");
        EXPECT_EQ(sync.counts().slips, 1U) << (lost ? "lost" : "gained");
        // Blocks C number the groups: from the group after the slip on, at
        // least 90 % of them arrive (the noise takes the rest), none wrong.
        std::size_t after = 0;
        for (const RdsRawGroup& g : got) {
            for (std::size_t b = 0; b < 2; ++b) {
                if (g.received[b]) {
                    EXPECT_EQ(g.info[b], b == 0 ? 0x4001 : 0x5000);
                }
            }
            if (g.received[2] && g.received[3]) {
                EXPECT_EQ(g.info[3], 0xFFFFU ^ g.info[2]);
            }
            if (g.received[2]) {
                EXPECT_LT(g.info[2], sent.size());
                after += g.info[2] > kSlipGroup ? 1 : 0;
            }
        }
        EXPECT_GE(after, (sent.size() - kSlipGroup - 1) * 9 / 10) << (lost ? "lost" : "gained");
    }
}

}  // namespace
}  // namespace fmana
