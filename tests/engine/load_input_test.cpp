// SPDX-License-Identifier: Apache-2.0
// Loading a caller's samples into the engine's input buffer.
#include "engine/load_input.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace fmana::test {
namespace {

class LoadInput : public ::testing::Test {
protected:
    Engine engine;
    // Refers into engine, so it must stay declared after it: members are initialised in
    // declaration order.
    EngineInput& input = engine_storage(engine).input;
    std::vector<double> i_samples = ramp(100000, 1.0);
    std::vector<double> q_samples = ramp(100000, -1.0);

    static std::vector<double> ramp(std::size_t n, double sign) {
        std::vector<double> v(n);
        for (std::size_t k = 0; k < n; ++k) {
            v[k] = sign * static_cast<double>(k + 1);
        }
        return v;
    }
    // The record only borrows the vectors' pointers, and count is not checked against their 100000
    // elements.
    InputDataStruct record(double count, double mode) {
        return {count, 639375.0, mode, i_samples.data(), q_samples.data()};
    }
};

TEST_F(LoadInput, CapsAtOneBufferFromOffsetZero) {
    EXPECT_EQ(load_input(input, record(100000, 0.0), 0), 0);
    EXPECT_EQ(input.count, 65536.0);
    EXPECT_EQ(input.rate_hz, 639375.0);
    EXPECT_EQ(input.array_mode, 0.0);
    EXPECT_EQ(input.first[0], 1.0);
    // Neighbouring samples on both sides of the buffer's midpoint show that the copy runs on
    // without a gap or repeat there.
    EXPECT_EQ(input.first[32767], 32768.0);
    EXPECT_EQ(input.first[32768], 32769.0);
    EXPECT_EQ(input.first[65535], 65536.0);
    EXPECT_EQ(input.second[65535], -65536.0);
}

// An infinite or huge count is capped like any count above one buffer.
TEST_F(LoadInput, InfiniteAndHugeCountsAreCappedAtOneBuffer) {
    for (const double count : {std::numeric_limits<double>::infinity(), 1e300}) {
        // Without clearing, the second count could pass on samples left by the first.
        clear_block(input);
        load_input(input, record(count, 0.0), 0);
        EXPECT_EQ(input.count, 65536.0) << count;
        EXPECT_EQ(input.first[65535], 65536.0) << count;
        EXPECT_EQ(input.second[65535], -65536.0) << count;
    }
}

TEST_F(LoadInput, LoadsTheRemainderFromAnOffset) {
    load_input(input, record(100000, 0.0), 65536);
    // 100000 - 65536 = 34464 samples remain. Buffer index 0 takes source index 65536, whose ramp
    // value is 65537, and index 34463 takes the last one, 100000.
    EXPECT_EQ(input.count, 34464.0);
    EXPECT_EQ(input.first[0], 65537.0);
    EXPECT_EQ(input.first[34463], 100000.0);
    EXPECT_EQ(input.second[34463], -100000.0);
    EXPECT_EQ(input.first[34464], 0.0);  // nothing beyond the caller's samples
}

TEST_F(LoadInput, FractionalCountLoadsWholeSamplesButKeepsTheCount) {
    load_input(input, record(1000.75, 0.0), 0);
    EXPECT_EQ(input.count, 1000.75);
    // 1000.75 is cut to 1000 whole samples, so index 999 is the last one filled.
    EXPECT_EQ(input.first[999], 1000.0);
    EXPECT_EQ(input.first[1000], 0.0);
}

TEST_F(LoadInput, ArrayModeOtherThanZeroLoadsOnlyTheFirstArray) {
    // The negative value and the NaN show that the test is for equality with zero, not for a
    // positive mode: NaN compares unequal to 0.0 and so also leaves the second array out.
    for (const double mode : {1.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        clear_block(input);
        load_input(input, record(500, mode), 0);
        EXPECT_EQ(input.first[499], 500.0);
        EXPECT_EQ(input.second[0], 0.0) << mode;
        EXPECT_EQ(input.second[499], 0.0) << mode;
    }
}

TEST_F(LoadInput, CountsThatAreNotPositiveLoadNothing) {
    // 0.5 is positive but contains no whole sample. NaN and minus infinity have no integer value,
    // so they have to be sorted out before any conversion to a sample count.
    for (const double count :
         {0.0, 0.5, -5.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        clear_block(input);
        load_input(input, record(count, 0.0), 0);
        EXPECT_EQ(input.first[0], 0.0) << count;
        EXPECT_EQ(input.second[0], 0.0) << count;
    }
    // The count itself is stored as given, for the operations to refuse.
    load_input(input, record(-5.0, 0.0), 0);
    EXPECT_EQ(input.count, -5.0);
    load_input(input, record(10.0, 0.0), 20);
    // The stored count is what remains after the offset, 10 - 20 = -10, and is not clamped to
    // zero.
    EXPECT_EQ(input.count, -10.0);
}

TEST_F(LoadInput, NullArraysAreNotRead) {
    InputDataStruct in{100.0, 639375.0, 0.0, nullptr, nullptr};
    load_input(input, in, 0);
    // The count is stored even though there are no samples to copy.
    EXPECT_EQ(input.count, 100.0);
    EXPECT_EQ(input.first[0], 0.0);
}

}  // namespace
}  // namespace fmana::test
