// SPDX-License-Identifier: Apache-2.0
// The bit-error rate against the reference transmission: the reference
// groups against the signal generator's own (independent) encoder, then the
// alignment at group level (typed blocks in, counts out) and at bit level
// (the generator's bits through block synchronisation and correction).
#include "../code/rds_streams.hpp"
#include "rds/chain/block_sync.hpp"
#include "rds/chain/group_decode.hpp"
#include "rds/chain/rds_ber.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fmana {
namespace {

constexpr std::string_view kHello = "HELLO";

RdsBlock clean(std::uint16_t info, BlockType type) {
    return RdsBlock{info, type, BlockStatus::clean};
}

// The generator's reference groups for text, in the given segment order, as
// error-free blocks.
std::vector<RdsBlock> reference_blocks(std::string_view text, std::initializer_list<int> segments) {
    const auto groups = synth::rds_reference_groups(text, static_cast<int>(text.size()));
    std::vector<RdsBlock> blocks;
    for (const int s : segments) {
        const auto& g = groups.at(static_cast<std::size_t>(s));
        blocks.push_back(clean(g.blocks[0], BlockType::A));
        blocks.push_back(clean(g.blocks[1], BlockType::B));
        blocks.push_back(clean(g.blocks[2], BlockType::C));
        blocks.push_back(clean(g.blocks[3], BlockType::D));
    }
    return blocks;
}

BerResult ber_of(const std::vector<RdsBlock>& blocks, std::string_view text = kHello) {
    const DecodedGroups groups = rds_decode_groups(blocks, {'B', '5'});
    std::size_t first_a = 0;
    for (std::size_t b = 0; b < blocks.size() && first_a == 0; ++b) {
        first_a = blocks[b].type == BlockType::A ? b + 1 : 0;
    }
    return rds_ber({blocks, first_a, groups.complete_groups}, text, text.size());
}

TEST(RdsReferenceGroups, MatchTheGeneratorsForEveryLength) {
    const std::string text = "ABCDEFGHIJKLMNOPQ";
    for (std::size_t n = 1; n <= 17; ++n) {
        SCOPED_TRACE(n);
        const ReferenceGroups ours = rds_reference_groups(text, n);
        const auto theirs = synth::rds_reference_groups(text, static_cast<int>(n));
        ASSERT_EQ(ours.group_count, theirs.size());
        for (std::size_t g = 0; g < theirs.size(); ++g) {
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(ours.blocks[g][k], theirs[g].blocks[k]) << "group " << g << " block " << k;
            }
        }
    }
}

TEST(RdsReferenceGroups, HelloFillsTwoGroupsEndingInCarriageReturn) {
    const ReferenceGroups ref = rds_reference_groups(kHello, 5);
    ASSERT_EQ(ref.group_count, 2U);
    EXPECT_EQ(std::string_view(ref.text.data(), 8), "HELLO  \r");
    EXPECT_EQ(ref.blocks[0][1], 0x23C0);
    EXPECT_EQ(ref.blocks[1][1], 0x23C1);
    // A text that ends at its zero is padded with blanks, as the generator does.
    const char short_text[16] = "HI";
    EXPECT_EQ(std::string_view(rds_reference_groups(short_text, 5).text.data(), 8), "HI     \r");
    // 15 characters fill four groups with the carriage return 16th; 16 are cut to 15.
    const ReferenceGroups full = rds_reference_groups("0123456789ABCDEF", 16);
    EXPECT_EQ(full.group_count, 4U);
    EXPECT_EQ(std::string_view(full.text.data(), 16), "0123456789ABCDE\r");
}

struct AlignCase {
    std::string name;
    std::vector<RdsBlock> blocks;
    std::size_t compared_bits;
    std::size_t errors;
};

void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RdsBlock> with(std::vector<RdsBlock> blocks, std::size_t index, std::uint16_t flip,
                           BlockStatus status = BlockStatus::clean) {
    blocks.at(index).info ^= flip;
    blocks.at(index).status = status;
    return blocks;
}

class RdsBerAlign : public testing::TestWithParam<AlignCase> {};

TEST_P(RdsBerAlign, CountsComparedBitsAndErrors) {
    const BerResult r = ber_of(GetParam().blocks);
    ASSERT_EQ(r.outcome, BerOutcome::computed) << r.message;
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(r.compared_bits, GetParam().compared_bits);
    EXPECT_EQ(r.errors, GetParam().errors);
}

const std::vector<RdsBlock> kTwice = reference_blocks(kHello, {0, 1, 0, 1});
// The partial group after three complete ones: its A and B blocks.
const std::vector<RdsBlock> kFourteen(kTwice.begin(), kTwice.begin() + 14);
// The stream begins inside a group: C and D of segment 1, then whole groups.
const std::vector<RdsBlock> kFromInside(kTwice.begin() + 6, kTwice.end());

INSTANTIATE_TEST_SUITE_P(
    Hello, RdsBerAlign,
    testing::Values(AlignCase{"two_groups_twice", kTwice, 256, 0},
                    AlignCase{"starting_with_segment_1", reference_blocks(kHello, {1, 0, 1, 0}), 256, 0},
                    AlignCase{"segments_0_0_1_1", reference_blocks(kHello, {0, 0, 1, 1}), 256, 0},
                    AlignCase{"fourteen_blocks", kFourteen, 224, 0},
                    // Blocks before the first A block are not compared.
                    AlignCase{"from_inside_a_group", kFromInside, 128, 0},
                    // One flipped information bit counts once whatever the block's status.
                    AlignCase{"flip_in_A", with(kTwice, 4, 0x0100), 256, 1},
                    AlignCase{"flip_in_C_uncorrectable", with(kTwice, 2, 0x8000, BlockStatus::uncorrectable), 256, 1},
                    AlignCase{"flip_in_D_corrected", with(kTwice, 15, 0x0001, BlockStatus::corrected), 256, 1},
                    AlignCase{"flips_in_two_blocks", with(with(kTwice, 2, 0x0001), 11, 0x0300), 256, 3},
                    // A wrong segment address in an error-free B block maps the group to
                    // the other reference group: C and D differ in 7 + 6 bits, B agrees.
                    AlignCase{"segment_flip_trusted", with(kTwice, 1, 0x0001), 256, 13},
                    // In a corrected B block the address is not trusted: the group keeps
                    // the cyclic order and only the flipped bit counts.
                    AlignCase{"segment_flip_corrected", with(kTwice, 1, 0x0001, BlockStatus::corrected), 256, 1}),
    [](const testing::TestParamInfo<AlignCase>& case_info) { return case_info.param.name; });

TEST(RdsBerAlignNoTrust, FewestDifferingBitsPicksTheArrangement) {
    // Every B block corrected: no address is trusted, and the arrangement
    // that starts at segment 1 is the one that matches.
    std::vector<RdsBlock> blocks = reference_blocks(kHello, {1, 0, 1, 0});
    for (std::size_t b = 1; b < blocks.size(); b += 4) {
        blocks[b].status = BlockStatus::corrected;
    }
    const BerResult r = ber_of(blocks);
    ASSERT_EQ(r.outcome, BerOutcome::computed);
    EXPECT_EQ(r.arrangement, 1U);
    EXPECT_EQ(r.errors, 0U);
}

TEST(RdsBerAlignNoTrust, TrustedMajorityDecidesTheUntrustedGroups) {
    // Groups 0..3 with segments 0 1 0 1; group 2's B is corrected and carries
    // a wrong address. The trusted groups agree on shift 0, so group 2 maps to
    // reference 0 and only its flipped bit counts; the result is the same on
    // every call.
    const std::vector<RdsBlock> blocks = with(kTwice, 9, 0x0001, BlockStatus::corrected);
    const BerResult first = ber_of(blocks);
    for (int call = 0; call < 5; ++call) {
        const BerResult again = ber_of(blocks);
        EXPECT_EQ(again.errors, first.errors);
        EXPECT_EQ(again.arrangement, first.arrangement);
    }
    EXPECT_EQ(first.errors, 1U);
    EXPECT_EQ(first.arrangement, 0U);
}

TEST(RdsBerPreconditions, RefuseWithTheirMessages) {
    const std::vector<RdsBlock> six(kTwice.begin(), kTwice.begin() + 6);
    const BerResult short_stream = rds_ber({six, 1, 1}, kHello, 5);
    EXPECT_EQ(short_stream.outcome, BerOutcome::too_few_blocks);
    EXPECT_EQ(short_stream.message, "Not enough data to align bits for BER computation!");

    const BerResult no_a = rds_ber({kTwice, 0, 4}, kHello, 5);
    EXPECT_EQ(no_a.outcome, BerOutcome::no_group);
    EXPECT_EQ(no_a.message, "No valid group contained, can not compute BER!");

    const BerResult no_chars = rds_ber({kTwice, 1, 4}, kHello, 0);
    EXPECT_EQ(no_chars.outcome, BerOutcome::no_characters);
    EXPECT_EQ(no_chars.message, "Number of used characters in TX must be at least 1!");
    for (const BerResult& r : {short_stream, no_a, no_chars}) {
        EXPECT_EQ(r.compared_bits, 0U);
        EXPECT_EQ(r.errors, 0U);
        EXPECT_EQ(r.rate(), 0.0);
    }
}

// Bit level: the generator's bits with deliberate errors, synchronised and
// corrected by the receiver; the rate counts what correction left.
BerResult ber_of_bits(const std::vector<std::uint8_t>& bits) {
    const BlockSyncResult sync = rds_block_sync(bits, true);
    EXPECT_EQ(sync.outcome, SyncOutcome::synchronised);
    const DecodedGroups groups = rds_decode_groups(sync.decoded(), {'B', '5'});
    return rds_ber({sync.decoded(), sync.first_a, groups.complete_groups}, kHello, 5);
}

TEST(RdsBerBits, CorrectedBurstsLeaveNoErrorsLongOnesCount) {
    const auto groups = synth::rds_reference_groups(kHello, 5);
    const std::vector<synth::RdsGroup> sent = {groups[0], groups[1], groups[0], groups[1]};
    const std::vector<std::uint8_t> bits = test::group_stream(sent);

    const BerResult clean_stream = ber_of_bits(bits);
    EXPECT_EQ(clean_stream.compared_bits, 256U);
    EXPECT_EQ(clean_stream.errors, 0U);

    // A 3-bit burst in block C of group 1 (bits 2..4 of its information):
    // trapped and corrected, so nothing is left to count.
    std::vector<std::uint8_t> burst = bits;
    const std::vector<std::size_t> three = {104 + 52 + 1, 104 + 52 + 2, 104 + 52 + 3};
    synth::rds_flip_bits(burst, three);
    EXPECT_EQ(ber_of_bits(burst).errors, 0U);

    // Bits 1 and 9 of block D of group 1: two errors 9 bits apart are no
    // burst of 5; the block stays uncorrectable and both count.
    std::vector<std::uint8_t> spread = bits;
    const std::vector<std::size_t> two = {104 + 78, 104 + 78 + 8};
    synth::rds_flip_bits(spread, two);
    const BerResult r = ber_of_bits(spread);
    EXPECT_EQ(r.compared_bits, 256U);
    EXPECT_EQ(r.errors, 2U);
}

}  // namespace
}  // namespace fmana
