// SPDX-License-Identifier: Apache-2.0
// Block synchronisation at the level of bit streams: where the grid is found,
// how every block is typed and corrected, and what must not synchronise.
#include "rds/chain/block_sync.hpp"
#include "../code/rds_streams.hpp"
#include "rds/chain/rds_messages.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace fmana {
namespace {

using synth::RdsOffset;
using test::stream;

std::vector<BlockType> types_of(const BlockSyncResult& r) {
    std::vector<BlockType> types;
    for (const RdsBlock& b : r.decoded()) {
        types.push_back(b.type);
    }
    return types;
}

constexpr auto A = BlockType::A;
constexpr auto B = BlockType::B;
constexpr auto C = BlockType::C;
constexpr auto Cp = BlockType::Cprime;
constexpr auto D = BlockType::D;
constexpr auto E = BlockType::E;

std::vector<std::uint8_t> abcd_groups(int groups) {
    std::vector<std::uint8_t> bits;
    for (int g = 0; g < groups; ++g) {
        const auto one = stream({{0x1234, RdsOffset::A},
                                 {static_cast<std::uint16_t>(0x2000 + g), RdsOffset::B},
                                 {0x4865, RdsOffset::C},
                                 {0x6C6C, RdsOffset::D}});
        bits.insert(bits.end(), one.begin(), one.end());
    }
    return bits;
}

TEST(BlockSync, FiveZeroBitsThenCleanGroupsSynchroniseAtBitSix) {
    std::vector<std::uint8_t> bits(5, 0);
    const auto groups = abcd_groups(3);
    bits.insert(bits.end(), groups.begin(), groups.end());
    const BlockSyncResult r = rds_block_sync(bits, true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised) << r.message;
    EXPECT_EQ(r.first_bit, 6U);
    ASSERT_EQ(r.block_count, 12U);
    EXPECT_EQ(r.first_a, 1U);
    EXPECT_EQ(r.uncorrectable, 0U);
    EXPECT_EQ(r.e_indicator, -1);
    for (std::size_t b = 0; b < r.block_count; ++b) {
        EXPECT_EQ(r.blocks[b].status, BlockStatus::clean) << b;
    }
    EXPECT_EQ(r.blocks[1].info, 0x2000);
    EXPECT_EQ(r.blocks[6].info, 0x4865);
    EXPECT_EQ(r.blocks[11].info, 0x6C6C);
}

TEST(BlockSync, StreamStartingInsideAGroupKeepsTheGroupOrder) {
    const auto bits = stream({{0x4865, RdsOffset::C},
                              {0x6C6C, RdsOffset::D},
                              {0x1234, RdsOffset::A},
                              {0x2001, RdsOffset::B},
                              {0x4865, RdsOffset::C}});
    const BlockSyncResult r = rds_block_sync(bits, true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
    EXPECT_EQ(types_of(r), (std::vector<BlockType>{C, D, A, B, C}));
    EXPECT_EQ(r.first_a, 3U);
}

// A late acquisition walks the grid back to the first full block: 6 bits of
// a cut block, then C D A B C with the C damaged. The scan acquires on D A;
// the walk back gives the damaged block at bit 7 the type C, and it is corrected.
TEST(BlockSync, GridIsExtendedBackToTheEarliestFullBlock) {
    std::vector<std::uint8_t> bits = stream({{0x0001, RdsOffset::A}});
    bits.erase(bits.begin(), bits.begin() + 20);  // 6 bits of a cut block
    const auto rest = stream({{0x4865, RdsOffset::C},
                              {0x6C6C, RdsOffset::D},
                              {0x1234, RdsOffset::A},
                              {0x2001, RdsOffset::B},
                              {0x4865, RdsOffset::C}});
    bits.insert(bits.end(), rest.begin(), rest.end());
    bits[6 + 3] ^= 1U;  // the C block is damaged, so the scan first syncs on D A
    const BlockSyncResult r = rds_block_sync(bits, true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
    EXPECT_EQ(r.first_bit, 7U);
    EXPECT_EQ(types_of(r), (std::vector<BlockType>{C, D, A, B, C}));
    EXPECT_EQ(r.blocks[0].status, BlockStatus::corrected);
    EXPECT_EQ(r.blocks[0].info, 0x4865);
}

// A stream with room for two blocks only synchronises on the two.
TEST(BlockSync, TwoBlocksSufficeWhenTheStreamHoldsNoMore) {
    const BlockSyncResult r = rds_block_sync(stream({{0x1234, RdsOffset::A}, {0x2000, RdsOffset::B}}), true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
    EXPECT_EQ(types_of(r), (std::vector<BlockType>{A, B}));
}

TEST(BlockSync, RbdsEBlocksBetweenGroups) {
    const auto bits = stream({{0x6C6C, RdsOffset::D},
                              {0xB512, RdsOffset::E},
                              {0x2018, RdsOffset::E},
                              {0x6142, RdsOffset::E},
                              {0x4344, RdsOffset::E},
                              {0x1234, RdsOffset::A},
                              {0x2000, RdsOffset::B},
                              {0x4865, RdsOffset::C},
                              {0x6C6C, RdsOffset::D}});
    const BlockSyncResult r = rds_block_sync(bits, true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
    EXPECT_EQ(types_of(r), (std::vector<BlockType>{D, E, E, E, E, A, B, C, D}));
    EXPECT_EQ(r.e_blocks, 4U);
    EXPECT_EQ(r.e_indicator, 0);
    EXPECT_EQ(r.blocks[1].info, 0xB512);
}

TEST(BlockSync, OnlyEBlocksGiveIndicatorOne) {
    const auto bits = stream({{0xB512, RdsOffset::E}, {0x2018, RdsOffset::E}, {0x6142, RdsOffset::E}});
    const BlockSyncResult r = rds_block_sync(bits, true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
    EXPECT_EQ(r.e_indicator, 1);
    EXPECT_EQ(r.first_a, 0U);
}

TEST(BlockSync, WithoutTheESearchEBlocksDoNotSynchronise) {
    const auto bits = stream({{0xB512, RdsOffset::E}, {0x2018, RdsOffset::E}, {0x6142, RdsOffset::E}});
    const BlockSyncResult r = rds_block_sync(bits, false);
    EXPECT_EQ(r.outcome, SyncOutcome::no_sync);
    EXPECT_EQ(r.message, "RDS: no synchronization!");
}

// A single error in any of the 16 information bits of any block of the
// second group is corrected; the rest of the stream stays clean.
TEST(BlockSync, SingleErrorInAnyInformationBitIsCorrected) {
    const auto clean = abcd_groups(3);
    for (std::size_t block = 4; block < 8; ++block) {
        for (std::size_t bit = 0; bit < 16; ++bit) {
            auto bits = clean;
            bits[block * 26 + bit] ^= 1U;
            const BlockSyncResult r = rds_block_sync(bits, true);
            ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
            ASSERT_EQ(r.block_count, 12U);
            EXPECT_EQ(r.blocks[block].status, BlockStatus::corrected) << block << "/" << bit;
            EXPECT_EQ(r.blocks[block].info, (test::word_of(clean, block * 26) >> 10U)) << block << "/" << bit;
            EXPECT_EQ(r.uncorrectable, 0U);
        }
    }
}

// Bursts of up to 5 bits anywhere in a block's information bits of a stream
// come back exact; a 6-bit burst leaves the block uncorrectable with the
// received bits and its neighbours untouched.
TEST(BlockSync, BurstsInAStreamAreCorrectedUpToFiveBits) {
    const auto clean = abcd_groups(3);
    const std::size_t block = 6;  // a C block
    for (std::size_t length = 1; length <= 6; ++length) {
        for (std::size_t start = 0; start + length <= 16; ++start) {
            auto bits = clean;
            for (std::size_t i = 0; i < length; ++i) {
                bits[block * 26 + start + i] ^= 1U;
            }
            const BlockSyncResult r = rds_block_sync(bits, true);
            ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
            EXPECT_EQ(r.blocks[block].type, C);
            if (length <= 5) {
                EXPECT_EQ(r.blocks[block].status, BlockStatus::corrected) << length << " at " << start;
                EXPECT_EQ(r.blocks[block].info, 0x4865) << length << " at " << start;
            } else {
                EXPECT_EQ(r.blocks[block].status, BlockStatus::uncorrectable) << start;
                EXPECT_EQ(r.blocks[block].info, test::word_of(bits, block * 26) >> 10U);
            }
            EXPECT_EQ(r.blocks[block - 1].status, BlockStatus::clean);
            EXPECT_EQ(r.blocks[block + 1].status, BlockStatus::clean);
        }
    }
}

// An inserted bit after the first group: the grid stays (flywheel), the
// first group is clean, and the shifted blocks are reported as errors
// instead of being decoded as if nothing happened.
TEST(BlockSync, AnInsertedBitDoesNotMoveTheGrid) {
    auto bits = abcd_groups(3);
    bits.insert(bits.begin() + 104, 1U);
    const BlockSyncResult r = rds_block_sync(bits, true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
    EXPECT_EQ(r.first_bit, 1U);
    for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(r.blocks[b].status, BlockStatus::clean);
    }
    EXPECT_EQ(types_of(r), (std::vector<BlockType>{A, B, C, D, A, B, C, D, A, B, C, D}));
    for (std::size_t b = 4; b < r.block_count; ++b) {
        EXPECT_NE(r.blocks[b].status, BlockStatus::clean) << b;
    }
}

// Version B groups repeat the PI in block C': a damaged C' after B whose
// corrected bits equal block A's is decoded as C'.
TEST(BlockSync, DamagedCprimeRepeatingThePiIsRecognised) {
    auto bits = stream({{0x1234, RdsOffset::A},
                        {0x2800, RdsOffset::B},
                        {0x1234, RdsOffset::Cprime},
                        {0x6C6C, RdsOffset::D},
                        {0x1234, RdsOffset::A}});
    bits[52 + 2] ^= 1U;
    const BlockSyncResult r = rds_block_sync(bits, true);
    ASSERT_EQ(r.outcome, SyncOutcome::synchronised);
    EXPECT_EQ(r.blocks[2].type, Cp);
    EXPECT_EQ(r.blocks[2].status, BlockStatus::corrected);
    EXPECT_EQ(r.blocks[2].info, 0x1234);
}

struct FailureCase {
    const char* name;
    std::vector<std::uint8_t> bits;
    SyncOutcome outcome;
    std::string_view message;
};

TEST(BlockSync, FailuresGiveTheirMessages) {
    std::vector<std::uint8_t> one_block(200, 0);
    const auto a = test::block_bits(0x1234, RdsOffset::A);
    std::copy(a.begin(), a.end(), one_block.begin() + 50);
    auto not_bits = abcd_groups(1);
    not_bits[7] = 2;
    const std::vector<FailureCase> cases = {
        {"25 bits", std::vector<std::uint8_t>(25, 1), SyncOutcome::too_short,
         "RDS: not enough data for synchronization!"},
        {"no bits", {}, SyncOutcome::too_short, "RDS: not enough data for synchronization!"},
        {"one block", one_block, SyncOutcome::no_sync, "RDS: no synchronization!"},
        {"C then A", stream({{0x4865, RdsOffset::C}, {0x1234, RdsOffset::A}}), SyncOutcome::no_sync,
         "RDS: no synchronization!"},
        {"all zero", std::vector<std::uint8_t>(300, 0), SyncOutcome::no_sync, "RDS: no synchronization!"},
        {"value 2", not_bits, SyncOutcome::not_bits, rds_message::kNotBits},
        {"2081 bits", std::vector<std::uint8_t>(2081, 1), SyncOutcome::not_bits, rds_message::kNotBits},
    };
    for (const FailureCase& c : cases) {
        const BlockSyncResult r = rds_block_sync(c.bits, true);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.block_count, 0U) << c.name;
        EXPECT_EQ(r.first_bit, 0U) << c.name;
    }
}

// Random bits hold a chance offset about every 170 positions (6 syndromes
// of 1024), so a chance pair of offsets at block distance in an order the
// standard allows turns up in roughly one 2080-bit noise stream in ten.
// Acquisition therefore also asks for two more offsets agreeing with the
// pair's grid: chance meets that in about one stream in a thousand. Over 200
// noise streams (fixed seed) three or more acquisitions would mean the
// confirmation is not doing its work.
TEST(BlockSync, NoiseRarelySynchronises) {
    std::mt19937 random(20240612);
    std::bernoulli_distribution coin(0.5);
    int synchronised = 0;
    constexpr int kStreams = 200;
    for (int s = 0; s < kStreams; ++s) {
        std::vector<std::uint8_t> bits(kRdsMaxBits);
        for (auto& b : bits) {
            b = coin(random) ? 1 : 0;
        }
        synchronised += rds_block_sync(bits, true).outcome == SyncOutcome::synchronised ? 1 : 0;
    }
    RecordProperty("synchronised", synchronised);
    EXPECT_LE(synchronised, 2);
}

}  // namespace
}  // namespace fmana
