// SPDX-License-Identifier: Apache-2.0
// The (26,16) code at the level of single blocks: syndromes of the offset
// words against the generator's polynomial coding, and burst trapping
// against every burst it must and must not correct.
#include "rds/code/rds_code.hpp"
#include "rds_streams.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>

namespace fmana {
namespace {

using synth::RdsOffset;

struct OffsetCase {
    BlockType type;
    RdsOffset offset;
    std::uint16_t syndrome;  // IEC 62106, annex B.1 (E: NRSC-4)
};

constexpr std::array<OffsetCase, 6> kOffsets = {{
    {BlockType::A, RdsOffset::A, 0x3D8},
    {BlockType::B, RdsOffset::B, 0x3D4},
    {BlockType::C, RdsOffset::C, 0x25C},
    {BlockType::Cprime, RdsOffset::Cprime, 0x3CC},
    {BlockType::D, RdsOffset::D, 0x258},
    {BlockType::E, RdsOffset::E, 0x000},
}};

constexpr std::array<std::uint16_t, 5> kInfos = {0x0000, 0xFFFF, 0x1234, 0xC0DE, 0x8001};

TEST(RdsCode, EveryOffsetWordGivesItsSyndromeWhateverTheInformation) {
    for (const OffsetCase& c : kOffsets) {
        EXPECT_EQ(rds_offset_word(c.type), synth::rds_offset_word(c.offset));
        EXPECT_EQ(rds_offset_syndrome(c.type), c.syndrome);
        for (const std::uint16_t info : kInfos) {
            EXPECT_EQ(rds_syndrome(synth::rds_block_word(info, c.offset)), c.syndrome)
                << "info " << std::hex << info << " offset " << synth::rds_offset_name(c.offset);
        }
    }
}

TEST(RdsCode, CleanBlockWithItsOffsetRemovedIsClean) {
    for (const OffsetCase& c : kOffsets) {
        for (const std::uint16_t info : kInfos) {
            const auto fixed = rds_correct_burst(synth::rds_block_word(info, c.offset) ^ rds_offset_word(c.type));
            EXPECT_EQ(fixed.status, BlockStatus::clean);
            EXPECT_EQ(fixed.info, info);
        }
    }
}

// A burst of length L: first and last bit set, any bits between.
std::vector<std::uint32_t> burst_patterns(int length) {
    std::vector<std::uint32_t> patterns;
    if (length == 1) {
        return {1U};
    }
    const std::uint32_t ends = (1U << (length - 1)) | 1U;
    for (std::uint32_t inner = 0; inner < (1U << (length - 2)); ++inner) {
        patterns.push_back(ends | (inner << 1U));
    }
    return patterns;
}

// Every burst of 1 to 5 bits that touches the information bits (starting at
// bit 1 to 16) is corrected to the exact information, for every offset.
TEST(RdsCode, EveryBurstUpToFiveBitsIsCorrected) {
    int bursts = 0;
    for (const OffsetCase& c : kOffsets) {
        for (const std::uint16_t info : kInfos) {
            const std::uint32_t sent = synth::rds_block_word(info, c.offset);
            for (int length = 1; length <= 5; ++length) {
                for (const std::uint32_t pattern : burst_patterns(length)) {
                    for (int start = 1; start <= 16; ++start) {
                        // bit 'start' (from 1, first transmitted) is bit 26 - start of the word
                        const int low = 26 - start - (length - 1);
                        const std::uint32_t error = low >= 0 ? pattern << low : pattern >> -low;
                        const auto fixed = rds_correct_burst((sent ^ error) ^ rds_offset_word(c.type));
                        ASSERT_EQ(fixed.status, BlockStatus::corrected) << "length " << length << " start " << start;
                        ASSERT_EQ(fixed.info, info) << "length " << length << " start " << start;
                        ++bursts;
                    }
                }
            }
        }
    }
    EXPECT_EQ(bursts, 6 * 5 * 16 * (1 + 1 + 2 + 4 + 8));
}

// Errors only in the last five check bits cannot be trapped within the 16
// shifts: reported uncorrectable, the information left as received (intact).
TEST(RdsCode, ErrorsInTheLastFiveCheckBitsAreUncorrectableButHarmless) {
    const std::uint32_t sent = synth::rds_block_word(0x1234, RdsOffset::B);
    for (std::uint32_t error = 1; error < 32; ++error) {
        const auto fixed = rds_correct_burst((sent ^ error) ^ rds_offset_word(BlockType::B));
        EXPECT_EQ(fixed.status, BlockStatus::uncorrectable) << error;
        EXPECT_EQ(fixed.info, 0x1234);
    }
}

// Bursts of 6 to 10 bits are beyond the code's correcting power but within
// its detecting power (any burst up to 10 bits changes the syndrome). The
// trap must never report them clean; reported uncorrectable, the received
// bits come back unchanged; and whatever it does, it never inverts more than
// a 5-bit burst of the received bits. A solid 6-bit burst in the
// information bits is never taken for a short one.
TEST(RdsCode, LongerBurstsAreNeverCleanNorCorrectedBeyondFiveBits) {
    const std::uint16_t info = 0xC0DE;
    const std::uint32_t sent = synth::rds_block_word(info, RdsOffset::A);
    for (int length = 6; length <= 10; ++length) {
        for (const std::uint32_t pattern : burst_patterns(length)) {
            for (int start = 1; start + length - 1 <= 26; ++start) {
                const std::uint32_t error = pattern << (26 - start - (length - 1));
                const std::uint32_t received = sent ^ error;
                const auto received_info = static_cast<std::uint16_t>(received >> 10U);
                const auto fixed = rds_correct_burst(received ^ rds_offset_word(BlockType::A));
                ASSERT_NE(fixed.status, BlockStatus::clean) << length << " at " << start;
                const unsigned flipped = static_cast<unsigned>(fixed.info ^ received_info);
                if (fixed.status == BlockStatus::uncorrectable) {
                    ASSERT_EQ(flipped, 0U);
                } else if (flipped != 0) {
                    const int span = static_cast<int>(std::bit_width(flipped)) - std::countr_zero(flipped);
                    ASSERT_LE(span, 5) << length << " at " << start;
                }
                if (pattern == (1U << length) - 1U && length == 6 && start + length - 1 <= 16) {
                    EXPECT_EQ(fixed.status, BlockStatus::uncorrectable) << "solid 6-bit burst at " << start;
                }
            }
        }
    }
}

TEST(RdsCode, FieldHelperCountsFromTheFirstTransmittedBit) {
    // Block B of group 2A, PTY 30, segment 5: 0010 0 0 11110 0 0101
    const std::uint16_t b = 0x23C5;
    EXPECT_EQ((rds_field<1, 4>(b)), 2U);   // group type
    EXPECT_EQ((rds_field<5, 1>(b)), 0U);   // version A
    EXPECT_EQ((rds_field<7, 5>(b)), 30U);  // programme type
    EXPECT_EQ((rds_field<13, 4>(b)), 5U);  // segment address
    EXPECT_EQ((rds_field<1, 16>(b)), 0x23C5U);
}

}  // namespace
}  // namespace fmana
