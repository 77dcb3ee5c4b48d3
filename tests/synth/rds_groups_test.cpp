// SPDX-License-Identifier: Apache-2.0
// RDS groups: field layouts of 0A, 2A, 2B and 4A, the program cycle and the
// RadioText reference transmission, each against hand-written block values.
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fmana::synth {
namespace {

// Compares the 16-bit blocks of built RDS groups with literals worked out by hand, so a packing
// error cannot hide in the expected values. The tests of single groups and of the program cycle
// start from the program built here and change only the fields they need. Its PI, PTY and TP are
// therefore baked into their literals: TP 0x0400 plus PTY 10 << 5 = 0x0140 gives the recurring
// 0x0540, and a change here means recomputing them. The reference transmission tests pass only a
// text and a character count, so they do not depend on it.
RdsProgram test_program() {
    RdsProgram program;
    program.pi = 0xD3A2;
    program.pty = 10;
    program.tp = true;
    program.ta = false;
    program.music = true;
    program.di = 0x9;  // d3 and d0
    program.ps = "ABCDEFGH";
    return program;
}

TEST(RdsGroup0A, CarriesPsAndFlags) {
    const RdsProgram program = test_program();
    // B: type 0000, version 0, TP 1, PTY 01010, TA 0, MS 1, DI bit, segment.
    const std::uint16_t expected_b[4] = {0x0548 | 0x4 | 0, 0x0548 | 1, 0x0548 | 2, 0x0548 | 0x4 | 3};
    // Two PS characters per segment, the earlier one in the high byte: "AB" is 0x4142.
    const std::uint16_t expected_d[4] = {0x4142, 0x4344, 0x4546, 0x4748};
    // The DI bits go out d3 first, one per segment, so di = 0x9 sets 0x4 in segments 0 and 3 only.
    for (int s = 0; s < 4; ++s) {
        const RdsGroup g = rds_group_0a(program, s);
        EXPECT_EQ(g.blocks[0], 0xD3A2);
        EXPECT_EQ(g.blocks[1], expected_b[s]) << "segment " << s;
        EXPECT_EQ(g.blocks[2], 0xE0CD) << "no alternative frequencies";
        EXPECT_EQ(g.blocks[3], expected_d[s]);
        EXPECT_EQ(g.offsets[2], RdsOffset::C);
    }
    EXPECT_THROW((void)rds_group_0a(program, 4), std::invalid_argument);
}

TEST(RdsGroup2, VersionAClosesShortTextWithCarriageReturn) {
    RdsProgram program = test_program();
    // Five characters and the carriage return make six, which fill two segments of four once
    // padded.
    program.radiotext = "HELLO";
    program.radiotext_ab_flag = true;
    const std::vector<RdsGroup> cycle = rds_program_cycle(program);
    ASSERT_EQ(cycle.size(), 6U) << "4 × 0A and two 2A segments";
    // B: type 0010, version 0, TP 1, PTY 10, A/B 1, segment.
    EXPECT_EQ(cycle[4].blocks[1], 0x2000 | 0x0540 | 0x10 | 0);
    EXPECT_EQ(cycle[4].blocks[2], 0x4845);  // "HE"
    EXPECT_EQ(cycle[4].blocks[3], 0x4C4C);  // "LL"
    EXPECT_EQ(cycle[5].blocks[1], 0x2000 | 0x0540 | 0x10 | 1);
    EXPECT_EQ(cycle[5].blocks[2], 0x4F0D);  // "O", carriage return
    EXPECT_EQ(cycle[5].blocks[3], 0x2020);  // blanks to the end of the segment
}

TEST(RdsGroup2, FullTextHasNoCarriageReturnAndLongerIsRejected) {
    RdsProgram program = test_program();
    // 64 characters fill all 16 segments of four, leaving no place for a carriage return; segment
    // 15 still ends in "xx".
    program.radiotext = std::string(64, 'x');
    EXPECT_EQ(rds_program_cycle(program).size(), 4U + 16U);
    EXPECT_EQ(rds_group_2(program, 15).blocks[3], 0x7878);
    program.radiotext += 'y';
    EXPECT_THROW((void)rds_program_cycle(program), std::invalid_argument);
}

TEST(RdsGroup2, VersionBRepeatsPiInBlockCPrime) {
    RdsProgram program = test_program();
    // With block 3 taken by the PI, a 2B group carries two characters, so 16 segments hold at most
    // 32 and the 33 below must throw.
    program.radiotext = "ABC";
    program.radiotext_version_b = true;
    const std::vector<RdsGroup> cycle = rds_program_cycle(program);
    ASSERT_EQ(cycle.size(), 6U) << "\"AB\" and \"C\\r\"";
    EXPECT_EQ(cycle[4].blocks[1], 0x2800 | 0x0540 | 0);
    EXPECT_EQ(cycle[4].blocks[2], 0xD3A2);
    EXPECT_EQ(cycle[4].offsets[2], RdsOffset::Cprime);
    EXPECT_EQ(cycle[4].blocks[3], 0x4142);
    EXPECT_EQ(cycle[5].blocks[3], 0x430D);
    program.radiotext = std::string(33, 'x');
    EXPECT_THROW((void)rds_program_cycle(program), std::invalid_argument);
}

TEST(RdsGroup4A, PacksClockTime) {
    RdsProgram program = test_program();
    // MJD 60000 = 0xEA60, 12:34 UTC, local offset +2 h (4 half hours).
    const RdsClockTime clock{60000, 12, 34, 4};
    const RdsGroup g = rds_group_4a(program, clock);
    EXPECT_EQ(g.blocks[1], 0x4000 | 0x0540 | 0x1);   // MJD bits 16..15 = 01
    EXPECT_EQ(g.blocks[2], 0xD4C0);                  // (0x6A60 << 1) | hour bit 4 (0)
    EXPECT_EQ(g.blocks[3], 0xC000 | (34 << 6) | 4);  // hour 1100, minute, sign 0, offset
    // Hour 23 is 10111: its top bit ends block 3 and 0111 opens block 4. The offset is sign and
    // magnitude, so -3 gives 0x20 | 3, not two's complement.
    const RdsGroup west = rds_group_4a(program, RdsClockTime{60000, 23, 0, -3});
    EXPECT_EQ(west.blocks[2] & 1, 1) << "hour 23 has bit 4 set";
    EXPECT_EQ(west.blocks[3], 0x7000 | 0x20 | 3);
    EXPECT_THROW((void)rds_group_4a(program, RdsClockTime{60000, 24, 0, 0}), std::invalid_argument);
    // A set clock adds a 4A group at the end of the cycle; the top four bits of its block 2 are
    // the group type.
    program.clock = clock;
    EXPECT_EQ(rds_program_cycle(program).back().blocks[1] >> 12, 4);
}

TEST(RdsProgramCycle, RawGroupsReplaceTheSequence) {
    RdsProgram program = test_program();
    RdsGroup e_group;
    e_group.blocks = {1, 2, 3, 4};
    e_group.offsets = {RdsOffset::E, RdsOffset::E, RdsOffset::E, RdsOffset::E};
    program.raw_groups = {e_group};
    const std::vector<RdsGroup> cycle = rds_program_cycle(program);
    ASSERT_EQ(cycle.size(), 1U);
    EXPECT_EQ(cycle[0].offsets[3], RdsOffset::E);
    // Without raw groups the cycle is built from the fields again, where PTY has five bits and 32
    // is out of range.
    program.raw_groups.clear();
    program.pty = 32;
    EXPECT_THROW((void)rds_program_cycle(program), std::invalid_argument);
}

TEST(RdsReferenceGroups, HelloFillsTwoGroups) {
    const std::vector<RdsGroup> groups = rds_reference_groups("HELLO", 5);
    ASSERT_EQ(groups.size(), 2U);
    const std::array<std::uint16_t, 4> first{0x4413, 0x23C0, 0x4845, 0x4C4C};   // "HELL"
    // Here the blanks come before the carriage return, which closes the last group; in the program
    // cycle above it follows the text directly.
    const std::array<std::uint16_t, 4> second{0x4413, 0x23C1, 0x4F20, 0x200D};  // "O", 2 blanks, CR
    EXPECT_EQ(groups[0].blocks, first);
    EXPECT_EQ(groups[1].blocks, second);
}

TEST(RdsReferenceGroups, LengthRules) {
    const struct {
        std::string text;
        int characters;
        std::size_t groups;
    } cases[] = {
        {"A", 1, 1},                  // "A", 2 blanks, CR
        {"ABC", 3, 1},                // exactly 4 with the CR
        {"ABCD", 4, 2},               // the CR opens a second group
        {"ABCDEFGHIJKLMNO", 15, 4},   // CR is the 16th character
        {"ABCDEFGHIJKLMNOP", 16, 4},  // cut to 15
        {"AB", 6, 2},                 // shorter text padded with blanks
    };
    // The group count is (characters + 1) / 4 rounded up, with characters capped at 15: 4 gives 5
    // / 4, so 2 groups.
    for (const auto& c : cases) {
        const std::vector<RdsGroup> groups = rds_reference_groups(c.text, c.characters);
        ASSERT_EQ(groups.size(), c.groups) << c.text;
        EXPECT_EQ(groups.back().blocks[3] & 0xFF, 0x0D) << c.text;
        EXPECT_EQ(groups.back().blocks[1], 0x23C0 + c.groups - 1);
    }
    EXPECT_EQ(rds_reference_groups("ABCDEFGHIJKLMNOP", 16)[3].blocks[3], 0x4F0D) << "O then CR";
    // Padding to 6 leaves blanks at positions 5 and 6, the first pair of the second group.
    EXPECT_EQ(rds_reference_groups("AB", 6)[1].blocks[2], 0x2020);
    EXPECT_THROW((void)rds_reference_groups("ABC", 0), std::invalid_argument);
}

}  // namespace
}  // namespace fmana::synth
