// SPDX-License-Identifier: Apache-2.0
// The station's PI as the whole-recording decoder learns it: each case a
// run of blocks A (PI, corrected or clean, signal good or low) with what the
// tracker must make of each.
#include "rds/stream/pi_tracker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fmana {
namespace {

// The two PIs differ in several bits, and neither is the other with its lowest bit flipped, so the
// near-miss check in the loop never lands on the other station.
constexpr std::uint16_t kX = 0x4001;
constexpr std::uint16_t kY = 0x5BC2;

// Rows fill this by position, and three flags in a row would compile in the wrong order, so keep
// the field order in step with the case table.
struct BlockA {
    std::uint16_t pi;
    bool corrected;
    bool good_signal;
    // What the tracker must answer after it.
    bool kept;
    // Tells whether a PI is established after this block, not whether this block carried it: a
    // low-signal kY after a known kX expects kept false, known true and known_pi kX.
    bool known;
    std::uint16_t known_pi;  // checked when known
};

struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    std::string name;
    std::vector<BlockA> blocks;
};

class PiTrackerRule : public ::testing::TestWithParam<Case> {};

// One tracker takes the whole run, so each row's expectation depends on the rows before it.
TEST_P(PiTrackerRule, FollowsTheConfirmationRule) {
    RdsPiTracker tracker;
    EXPECT_FALSE(tracker.known());
    EXPECT_TRUE(tracker.admits(kX));
    std::size_t n = 0;
    for (const BlockA& b : GetParam().blocks) {
        // Must come first: take() updates the state that the checks below read.
        EXPECT_EQ(tracker.take(b.pi, b.corrected, b.good_signal), b.kept) << "block " << n;
        EXPECT_EQ(tracker.known(), b.known) << "block " << n;
        if (b.known) {
            EXPECT_EQ(tracker.pi(), b.known_pi) << "block " << n;
            EXPECT_TRUE(tracker.admits(b.known_pi)) << "block " << n;
            // One flipped bit, 0x4001 to 0x4000, must already be refused, so a near match is not
            // enough.
            EXPECT_FALSE(tracker.admits(static_cast<std::uint16_t>(b.known_pi ^ 1U))) << "block " << n;
        }
        ++n;
    }
}

// {pi, corrected, good signal, -> kept, known, known pi}
INSTANTIATE_TEST_SUITE_P(
    Cases, PiTrackerRule,
    ::testing::Values(
        Case{"OneCleanBlockAtAGoodSignal", {{kX, false, true, true, true, kX}}},
        Case{"OneCleanBlockAtALowSignalIsNotEnough", {{kX, false, false, true, false, 0}}},
        Case{"OneCorrectedBlockAtAGoodSignalIsNotEnough", {{kX, true, true, true, false, 0}}},
        Case{"TwoAgreeingBlocksAtALowSignal", {{kX, false, false, true, false, 0}, {kX, false, false, true, true, kX}}},
        Case{"TwoAgreeingCorrectedBlocks", {{kX, true, false, true, false, 0}, {kX, true, false, true, true, kX}}},
        Case{"TwoDisagreeingBlocksLeaveItOpen",
             {{kX, false, false, true, false, 0},
              {kY, false, false, true, false, 0},
              {kY, true, false, true, true, kY}}},
        Case{"ANewPiAtAGoodSignalCountsAtOnce", {{kX, false, true, true, true, kX}, {kY, false, true, true, true, kY}}},
        Case{"ANewPiAtALowSignalWaitsForASecond",
             {{kX, false, true, true, true, kX},
              {kY, false, false, false, true, kX},
              {kY, false, false, true, true, kY}}},
        Case{"TheKnownPiBetweenClearsTheNewOne",
             {{kX, false, true, true, true, kX},
              {kY, false, false, false, true, kX},
              {kX, false, false, true, true, kX},
              {kY, false, false, false, true, kX}}},
        Case{"ACorrectedBlockNeverChangesTheKnownPi",
             {{kX, false, true, true, true, kX}, {kY, true, true, true, true, kX}, {kY, true, true, true, true, kX}}}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace fmana
