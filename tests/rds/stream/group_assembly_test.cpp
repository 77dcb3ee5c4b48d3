// SPDX-License-Identifier: Apache-2.0
// Group assembly: blocks stored into their group, the group's start time
// from the block that opened it, a lone corrected block withdrawn unless
// vouched for, and no more groups handed on than there is room for.
#include "rds/stream/group_assembly.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace fmana {
namespace {

struct Block {
    bool received;
    bool corrected;
    bool vouched;
};

struct Case {
    std::string name;
    std::array<Block, 4> blocks;  // A B C D
    bool withdrawn;
    std::size_t received_after;
};

class GroupAssemblyWithdrawal : public ::testing::TestWithParam<Case> {};

TEST_P(GroupAssemblyWithdrawal, WithdrawsOnlyALoneCorrectedBlock) {
    RdsGroupAssembly assembly;
    assembly.open(0, 1.0);
    for (std::size_t b = 0; b < 4; ++b) {
        const Block& block = GetParam().blocks[b];
        if (block.received) {
            assembly.store(b, static_cast<std::uint16_t>(0x1000 + b), block.corrected);
            assembly.vouch(b, block.vouched);
        }
    }
    EXPECT_EQ(assembly.close(), GetParam().withdrawn);
    const auto done = assembly.done();
    ASSERT_EQ(done.size(), GetParam().received_after > 0 ? 1U : 0U);
    if (!done.empty()) {
        std::size_t received = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            received += done[0].received[b] ? 1 : 0;
            if (done[0].received[b]) {
                EXPECT_EQ(done[0].info[b], 0x1000 + b);
                EXPECT_EQ(done[0].corrected[b], GetParam().blocks[b].corrected);
            }
        }
        EXPECT_EQ(received, GetParam().received_after);
    }
    EXPECT_FALSE(assembly.is_open());
}

constexpr Block kLost{false, false, false};
constexpr Block kClean{true, false, true};
constexpr Block kCorrected{true, true, false};
constexpr Block kAsPi{true, true, true};  // corrected as the known PI

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupAssemblyWithdrawal,
    ::testing::Values(Case{"LoneCorrected", {kLost, kCorrected, kLost, kLost}, true, 0},
                      Case{"LoneClean", {kLost, kLost, kClean, kLost}, false, 1},
                      Case{"LoneAsThePi", {kAsPi, kLost, kLost, kLost}, false, 1},
                      Case{"TwoCorrected", {kLost, kCorrected, kLost, kCorrected}, false, 2},
                      Case{"CorrectedBesideClean", {kClean, kCorrected, kClean, kCorrected}, false, 4},
                      Case{"Nothing", {kLost, kLost, kLost, kLost}, false, 0}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

TEST(GroupAssembly, DatesTheGroupFromTheBlockThatOpenedIt) {
    // Opened at block C (place 2) whose first bit came at 2 s: the group
    // began two blocks (52 bits at 1187.5 bit/s) before.
    RdsGroupAssembly assembly;
    assembly.open(2, 2.0);
    assembly.store(2, 0x1234, false);
    assembly.vouch(2, true);
    assembly.close();
    ASSERT_EQ(assembly.done().size(), 1U);
    EXPECT_NEAR(assembly.done()[0].time_s, 2.0 - 52.0 / 1187.5, 1e-12);
}

TEST(GroupAssembly, HandsOnAtMostItsRoomUntilCleared) {
    RdsGroupAssembly assembly;
    for (std::size_t g = 0; g < RdsGroupAssembly::kMaxGroups + 2; ++g) {
        assembly.open(0, static_cast<double>(g));
        assembly.store(0, 0x4001, false);
        assembly.vouch(0, true);
        assembly.close();
    }
    EXPECT_EQ(assembly.done().size(), RdsGroupAssembly::kMaxGroups);
    assembly.clear_done();
    EXPECT_TRUE(assembly.done().empty());
    // A group never opened (blocks stored after a close) is not handed on.
    assembly.store(1, 0x2000, false);
    assembly.close();
    EXPECT_TRUE(assembly.done().empty());
}

}  // namespace
}  // namespace fmana
