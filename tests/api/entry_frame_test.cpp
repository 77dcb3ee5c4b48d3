// SPDX-License-Identifier: Apache-2.0
// The frame shared by the analysis entry points.
#include "api/entry_frame.hpp"
#include "engine/defaults.hpp"

#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace fmana::test {
namespace {

TEST(EntryArguments, ArrayChecks) {
    double a[4] = {};
    double b[4] = {};
    struct Case {
        double mode;
        double* first;
        double* second;
        bool iq_ok;
        bool audio_ok;
    };
    const Case cases[] = {
        {0.0, a, b, true, true},        {0.0, a, nullptr, false, true},        {1.0, a, nullptr, true, true},
        {0.0, nullptr, b, false, true}, {1.0, nullptr, nullptr, false, false}, {-1.0, nullptr, b, false, true},
    };
    for (const Case& c : cases) {
        InputDataStruct in{4.0, 639375.0, c.mode, c.first, c.second};
        EXPECT_EQ(sample_arrays_present(in, SampleArrays::iq), c.iq_ok);
        EXPECT_EQ(sample_arrays_present(in, SampleArrays::audio), c.audio_ok);
    }
}

class EntryFrameTest : public ::testing::Test {
protected:
    Engine engine;
    std::unique_ptr<FmAnaRes> res = std::make_unique<FmAnaRes>();
    ParamStruct caller{};
    std::vector<double> i_samples = std::vector<double>(300, 0.25);
    std::vector<double> q_samples = std::vector<double>(300, -0.25);
    InputDataStruct in{300.0, 639375.0, 0.0, i_samples.data(), q_samples.data()};

    void SetUp() override {
        std::memset(static_cast<void*>(res.get()), 0x11, sizeof *res);
        write_default_params(caller, DefaultNames::with);
        caller.named.audFreqH = 15000.0;  // taken by the merge
        caller.named.demodFs = 213125.0;  // never taken
    }
};

TEST_F(EntryFrameTest, StartStampsTheVersionLoadsAndMerges) {
    EntryFrame frame(engine.storage(), *res, in, caller);
    EXPECT_EQ(std::string(res->version, 23), "1.2.15 (2009-09-29) QVT");
    EXPECT_EQ(res->version[23], '\0');
    EXPECT_EQ(res->versionEnd, '\0');
    const Storage& s = engine.storage();
    EXPECT_EQ(s.input.count, 300.0);
    EXPECT_EQ(s.input.second[299], -0.25);
    EXPECT_EQ(s.params.named.audFreqH, 15000.0);
    EXPECT_EQ(s.params.named.demodFs, 127875.0);
    EXPECT_EQ(std::string(s.params.named.windowName), "blackmanharris ");
    // Nothing else of the caller's record is written yet.
    EXPECT_EQ(res->status, std::bit_cast<double>(0x1111111111111111ULL));
    EXPECT_EQ(res->message[0], 0x11);
}

TEST_F(EntryFrameTest, FailureCopiesTheMessageAndLeavesTheStatus) {
    EntryFrame frame(engine.storage(), *res, in, caller);
    ASSERT_FALSE(frame.run(static_cast<Operation>('e')));  // no operation has this code
    EXPECT_EQ(frame.fail(Status::demod_failed), Status::demod_failed);
    EXPECT_EQ(std::string(res->message), "ERROR: Unknown analysis option! ");
    EXPECT_EQ(res->message[299], '\0');  // bounded copy pads with zeros
    EXPECT_EQ(res->status, std::bit_cast<double>(0x1111111111111111ULL));
    EXPECT_EQ(res->messageLength, std::bit_cast<double>(0x1111111111111111ULL));
    EXPECT_EQ(res->params.slot[0], std::bit_cast<double>(0x1111111111111111ULL));
}

TEST_F(EntryFrameTest, SuccessPublishesTheWorkingParameters) {
    EntryFrame frame(engine.storage(), *res, in, caller);
    ASSERT_TRUE(frame.run(Operation::defaults));
    EXPECT_EQ(frame.succeed(), Status::ok);
    EXPECT_EQ(res->status, 1.0);
    EXPECT_EQ(std::memcmp(&res->params, &engine.storage().params, sizeof(ParamStruct)), 0);
    EXPECT_EQ(res->params.named.audFreqH, 15000.0);
    // Areas the call does not produce keep what the caller had.
    EXPECT_EQ(res->demod.max_deviation_hz, std::bit_cast<double>(0x1111111111111111ULL));
}

TEST_F(EntryFrameTest, EachCallStartsFromClearedStorage) {
    Storage& s = engine.storage();
    s.input.first[40000] = 9.0;
    s.result.main.values[100] = 9.0;
    s.params.named.resBw = 9.0;
    s.stereo.status = 9.0;
    s.split_input.second[100] = 9.0;
    s.chunk.main.values[100] = 9.0;
    s.auto_params.named.resBw = 9.0;
    EntryFrame frame(s, *res, in, caller,
                     ExtraBlocks{.stereo = true, .split_input = true, .chunk = true, .auto_params = true});
    EXPECT_EQ(s.input.first[40000], 0.0);
    EXPECT_EQ(s.input.first[299], 0.25);  // loaded after the clearing
    EXPECT_EQ(s.result.main.values[100], 0.0);
    EXPECT_EQ(s.params.named.resBw, 0.0);
    EXPECT_EQ(s.stereo.status, 0.0);
    EXPECT_EQ(s.split_input.second[100], 0.0);
    EXPECT_EQ(s.chunk.main.values[100], 0.0);
    EXPECT_EQ(s.auto_params.named.resBw, 0.0);
}

TEST_F(EntryFrameTest, BlocksACallDoesNotUseAreLeftAlone) {
    Storage& s = engine.storage();
    s.stereo.status = 9.0;
    s.chunk.status = 9.0;
    EntryFrame frame(s, *res, in, caller);
    EXPECT_EQ(s.stereo.status, 9.0);
    EXPECT_EQ(s.chunk.status, 9.0);
}

// A message that fills all 300 bytes has no terminating zero; the copy stops
// at the end of the caller's field and writes nothing after it.
TEST_F(EntryFrameTest, MessageCopyIsBoundedBy300Bytes) {
    EntryFrame frame(engine.storage(), *res, in, caller);
    auto failed = std::make_unique<EngineResult>();
    std::memset(failed->message, 'x', sizeof failed->message);
    EXPECT_EQ(frame.fail(Status::spectrum_failed, *failed), Status::spectrum_failed);
    EXPECT_EQ(std::string(res->message, sizeof res->message), std::string(300, 'x'));
    EXPECT_EQ(res->reserved308[0], 0x11);
    EXPECT_EQ(res->messageLength, std::bit_cast<double>(0x1111111111111111ULL));
}

TEST(OperationStatus, BelowOneFailsAndNaNCountsAsSuccess) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double status;
        bool succeeded;
    };
    for (const Case c :
         {Case{1.0, true}, Case{2.0, true}, Case{kInf, true}, Case{kNaN, true}, Case{-kNaN, true},
          Case{std::nextafter(1.0, 0.0), false}, Case{0.0, false}, Case{-1.0, false}, Case{-kInf, false}}) {
        auto result = std::make_unique<EngineResult>();
        result->status = c.status;
        EXPECT_EQ(operation_succeeded(*result), c.succeeded) << c.status;
    }
}

}  // namespace
}  // namespace fmana::test
