// SPDX-License-Identifier: Apache-2.0
// RDS block coding against the code's definition: a bit-serial division by
// g(x) written here, the published generator-matrix rows, and hand-computed
// check words.
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace fmana::synth {
namespace {

// Bit-serial remainder of a 26-bit word (first transmitted bit = highest
// power) by g(x) = x^10+x^8+x^7+x^5+x^4+x^3+1, as a shift register computes it.
std::uint32_t serial_remainder(std::uint32_t word26) {
    std::uint32_t reg = 0;
    for (int bit = 25; bit >= 0; --bit) {
        reg = (reg << 1) | ((word26 >> bit) & 1U);
        if (reg & 0x400U) {
            reg ^= 0x5B9U;
        }
    }
    return reg;
}

TEST(RdsCheckBits, MatchGeneratorMatrixRows) {
    // First and last rows of the generator matrix of IEC 62106: the check
    // bits of the information words 0x8000 and 0x0001.
    EXPECT_EQ(rds_check_bits(0x8000), 0x077);
    EXPECT_EQ(rds_check_bits(0x0001), 0x1B9);
}

TEST(RdsCheckBits, AreLinearAndMatchSerialDivision) {
    for (int bit = 0; bit < 16; ++bit) {
        const auto info = static_cast<std::uint16_t>(1U << bit);
        EXPECT_EQ(rds_check_bits(info), serial_remainder(static_cast<std::uint32_t>(info) << 10)) << "bit " << bit;
    }
    const std::uint16_t a = 0x4413;
    const std::uint16_t b = 0x23C0;
    EXPECT_EQ(rds_check_bits(a ^ b), rds_check_bits(a) ^ rds_check_bits(b));
}

TEST(RdsBlockWord, HandComputedBlocks) {
    // Long division of 0x4413·x^10 by g(x) leaves 0x0E3; plus offset A 0x0FC
    // gives the check word 0x01F. 0x23C0·x^10 leaves 0x292; plus offset B
    // 0x198 gives 0x30A.
    EXPECT_EQ(rds_block_word(0x4413, RdsOffset::A), (0x4413U << 10) | 0x01FU);
    EXPECT_EQ(rds_block_word(0x23C0, RdsOffset::B), (0x23C0U << 10) | 0x30AU);
    // Offset E is zero: the bare check bits.
    EXPECT_EQ(rds_block_word(0x0001, RdsOffset::E), (0x0001U << 10) | 0x1B9U);
}

TEST(RdsSyndrome, ValidBlocksGiveTheirOffsetWord) {
    const struct {
        RdsOffset offset;
        std::uint16_t word;
    } cases[] = {{RdsOffset::A, 0x0FC},      {RdsOffset::B, 0x198}, {RdsOffset::C, 0x168},
                 {RdsOffset::Cprime, 0x350}, {RdsOffset::D, 0x1B4}, {RdsOffset::E, 0x000}};
    for (const auto& c : cases) {
        EXPECT_EQ(rds_offset_word(c.offset), c.word);
        for (std::uint16_t info : std::initializer_list<std::uint16_t>{0x0000, 0xFFFF, 0x4413, 0xA5C3}) {
            const std::uint32_t block = rds_block_word(info, c.offset);
            EXPECT_EQ(rds_syndrome(block), c.word) << rds_offset_name(c.offset) << " info " << info;
            EXPECT_EQ(serial_remainder(block), c.word);
            // Any single bit error is detected: the syndrome moves off the offset word.
            for (int bit = 0; bit < 26; ++bit) {
                EXPECT_NE(rds_syndrome(block ^ (1U << bit)), c.word);
            }
        }
    }
}

TEST(RdsGroupBits, BlocksGoOutMostSignificantBitFirst) {
    RdsGroup group;
    group.blocks = {0x4413, 0x23C0, 0x4845, 0x4C4C};
    const std::vector<RdsGroup> groups{group, group};
    const std::vector<std::uint8_t> bits = rds_group_bits(groups);
    ASSERT_EQ(bits.size(), 208U);
    for (std::size_t b = 0; b < 8; ++b) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 26; ++i) {
            ASSERT_LE(bits[26 * b + i], 1);
            word = (word << 1) | bits[26 * b + i];
        }
        EXPECT_EQ(word, rds_block_word(group.blocks[b % 4], group.offsets[b % 4])) << "block " << b;
    }
}

TEST(RdsDifferentialCode, FollowsTheRecursion) {
    const std::vector<std::uint8_t> data{1, 1, 0, 1, 0, 0, 1};
    // e[i] = d[i] xor e[i-1], e[-1] = 0.
    const std::vector<std::uint8_t> expected{1, 0, 0, 1, 1, 1, 0};
    EXPECT_EQ(rds_differential_encode(data), expected);
    EXPECT_TRUE(rds_differential_encode({}).empty());
}

TEST(RdsFlipBits, InvertsChosenPositionsAndRejectsOthers) {
    std::vector<std::uint8_t> bits(10, 0);
    const std::vector<std::size_t> positions{0, 9, 4};
    rds_flip_bits(bits, positions);
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    const std::vector<std::size_t> bad{3, 10};
    const std::vector<std::uint8_t> before = bits;
    EXPECT_THROW(rds_flip_bits(bits, bad), std::invalid_argument);
    EXPECT_EQ(bits, before) << "a rejected list changes nothing";
}

}  // namespace
}  // namespace fmana::synth
