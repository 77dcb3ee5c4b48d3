// SPDX-License-Identifier: Apache-2.0
// The frame shared by the analysis entry points.
#include "api/entry_frame.hpp"
#include "api/audio_entries.hpp"
#include "engine/array_modes.hpp"
#include "engine/defaults.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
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
    EntryFrame frame(engine_storage(engine), *res, in, caller);
    EXPECT_EQ(std::string(res->version, 23), "1.2.15 (2009-09-29) QVT");
    EXPECT_EQ(res->version[23], '\0');
    EXPECT_EQ(res->versionEnd, '\0');
    const Storage& s = engine_storage(engine);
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
    EntryFrame frame(engine_storage(engine), *res, in, caller);
    ASSERT_FALSE(frame.run(static_cast<Operation>('e')));  // no operation has this code
    EXPECT_EQ(frame.fail(Status::demod_failed), Status::demod_failed);
    EXPECT_EQ(std::string(res->message), "ERROR: Unknown analysis option! ");
    EXPECT_EQ(res->message[299], '\0');  // bounded copy pads with zeros
    EXPECT_EQ(res->status, std::bit_cast<double>(0x1111111111111111ULL));
    EXPECT_EQ(res->messageLength, std::bit_cast<double>(0x1111111111111111ULL));
    EXPECT_EQ(res->params.slot[0], std::bit_cast<double>(0x1111111111111111ULL));
}

TEST_F(EntryFrameTest, SuccessPublishesTheWorkingParameters) {
    EntryFrame frame(engine_storage(engine), *res, in, caller);
    ASSERT_TRUE(frame.run(Operation::defaults));
    EXPECT_EQ(frame.succeed(), Status::ok);
    EXPECT_EQ(res->status, 1.0);
    EXPECT_EQ(std::memcmp(&res->params, &engine_storage(engine).params, sizeof(ParamStruct)), 0);
    EXPECT_EQ(res->params.named.audFreqH, 15000.0);
    // Areas the call does not produce keep what the caller had.
    EXPECT_EQ(res->demod.max_deviation_hz, std::bit_cast<double>(0x1111111111111111ULL));
}

TEST_F(EntryFrameTest, EachCallStartsFromClearedStorage) {
    Storage& s = engine_storage(engine);
    s.input.first[40000] = 9.0;
    s.result.main.values[100] = 9.0;
    s.params.named.resBw = 9.0;
    s.stereo.status = 9.0;
    s.split_input.second[100] = 9.0;
    s.chunk.main.values[100] = 9.0;
    EntryFrame frame(s, *res, in, caller, FrameSettings{.clear = {.stereo = true, .split_input = true, .chunk = true}});
    EXPECT_EQ(s.input.first[40000], 0.0);
    EXPECT_EQ(s.input.first[299], 0.25);  // loaded after the clearing
    EXPECT_EQ(s.result.main.values[100], 0.0);
    EXPECT_EQ(s.params.named.resBw, 0.0);
    EXPECT_EQ(s.stereo.status, 0.0);
    EXPECT_EQ(s.split_input.second[100], 0.0);
    EXPECT_EQ(s.chunk.main.values[100], 0.0);
}

TEST_F(EntryFrameTest, BlocksACallDoesNotUseAreLeftAlone) {
    Storage& s = engine_storage(engine);
    s.stereo.status = 9.0;
    s.chunk.status = 9.0;
    EntryFrame frame(s, *res, in, caller);
    EXPECT_EQ(s.stereo.status, 9.0);
    EXPECT_EQ(s.chunk.status, 9.0);
}

// A message that fills all 300 bytes has no terminating zero; the copy stops
// at the end of the caller's field and writes nothing after it.
TEST_F(EntryFrameTest, MessageCopyIsBoundedBy300Bytes) {
    EntryFrame frame(engine_storage(engine), *res, in, caller);
    auto failed = std::make_unique<EngineResult>();
    std::memset(failed->message, 'x', sizeof failed->message);
    EXPECT_EQ(frame.fail(Status::spectrum_failed, *failed), Status::spectrum_failed);
    EXPECT_EQ(std::string(res->message, sizeof res->message), std::string(300, 'x'));
    EXPECT_EQ(res->reserved308[0], 0x11);
    EXPECT_EQ(res->messageLength, std::bit_cast<double>(0x1111111111111111ULL));
}

// The RDS entry's frame: samples loaded block by block later, no version
// text, a failure that also writes status 0 and the message length.
TEST_F(EntryFrameTest, PerBlockFrameLoadsNothingAndLeavesTheVersion) {
    Storage& s = engine_storage(engine);
    s.input.first[10] = 9.0;
    s.input.count = 9.0;
    EntryFrame frame(s, *res, in, caller, FrameSettings{.samples = FrameSamples::per_block, .stamp_version = false});
    EXPECT_EQ(s.input.first[10], 0.0);
    EXPECT_EQ(s.input.count, 0.0);
    EXPECT_EQ(res->version[0], 0x11);
    EXPECT_EQ(res->versionEnd, 0x11);
    EXPECT_EQ(s.params.named.audFreqH, 15000.0);  // merged all the same
}

TEST_F(EntryFrameTest, FailureWritesStatusAndLengthWhenAsked) {
    constexpr double kUntouched = std::bit_cast<double>(0x1111111111111111ULL);
    auto failed = std::make_unique<EngineResult>();
    std::memcpy(failed->message, "ERROR: six! ", 12);
    failed->message_len = 12.0;
    struct Case {
        FrameFailure failure;
        double status;
        double length;
    };
    for (const Case c :
         {Case{FrameFailure::message_only, kUntouched, kUntouched}, Case{FrameFailure::status_and_length, 0.0, 12.0}}) {
        std::memset(static_cast<void*>(res.get()), 0x11, sizeof *res);
        EntryFrame frame(engine_storage(engine), *res, in, caller, FrameSettings{.failure = c.failure});
        EXPECT_EQ(frame.fail(Status::rds_failed, *failed), Status::rds_failed);
        EXPECT_EQ(std::string(res->message), "ERROR: six! ");
        EXPECT_EQ(std::bit_cast<std::uint64_t>(res->status), std::bit_cast<std::uint64_t>(c.status));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(res->messageLength), std::bit_cast<std::uint64_t>(c.length));

        // A text of the entry point's own: written with zeros after it, its
        // length counted as the frame reports lengths.
        std::memset(static_cast<void*>(res.get()), 0x11, sizeof *res);
        EXPECT_EQ(frame.fail(Status::bad_argument, "no samples! "), Status::bad_argument);
        EXPECT_EQ(std::string(res->message), "no samples! ");
        EXPECT_EQ(res->message[299], '\0');
        EXPECT_EQ(std::bit_cast<std::uint64_t>(res->status), std::bit_cast<std::uint64_t>(c.status));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(res->messageLength), std::bit_cast<std::uint64_t>(c.length));
    }
}

// A probe on its own runs with the defaults alone: the caller's parameters
// are not read and the working parameters stay cleared.
TEST_F(EntryFrameTest, ProbeRunsWithTheDefaultsInItsOwnBlock) {
    Storage& s = engine_storage(engine);
    s.params.named.resBw = 9.0;
    EntryFrame frame = EntryFrame::probe(s, *res, in);
    EXPECT_EQ(&frame.params(), &s.auto_params.named);
    auto defaults = std::make_unique<ParamStruct>();
    write_default_params(*defaults, DefaultNames::with);
    EXPECT_EQ(std::memcmp(&s.auto_params, defaults.get(), sizeof(ParamStruct)), 0);
    EXPECT_EQ(std::memcmp(&s.params, std::make_unique<ParamStruct>().get(), sizeof(ParamStruct)), 0);
    EXPECT_EQ(std::string(res->version, 23), "1.2.15 (2009-09-29) QVT");
    EXPECT_EQ(s.input.second[299], -0.25);
}

// A probe inside another call starts from a copy of the outer working
// parameters, runs with its own changes and leaves the outer ones as they
// were: a range too short to demodulate fails the probe, not the outer call.
TEST_F(EntryFrameTest, NestedProbeLeavesTheOuterWorkingParameters) {
    Storage& s = engine_storage(engine);
    EntryFrame outer(s, *res, in, caller, FrameSettings{.failure = FrameFailure::status_and_length});
    s.params.named.demodLastPhase = 0.5;  // a continuation the outer call carries
    auto before = std::make_unique<ParamStruct>(s.params);

    EntryFrame probe = EntryFrame::nested_probe(outer);
    EXPECT_EQ(s.auto_params.named.demodLastPhase, 0.5);
    EXPECT_EQ(s.auto_params.named.audFreqH, 15000.0);
    probe.params().startSample = 1.0;
    probe.params().stopSample = 150.0;  // 150 samples: fewer than the demodulator takes
    EXPECT_FALSE(probe.run(Operation::demodulate));
    EXPECT_EQ(std::memcmp(&s.params, before.get(), sizeof(ParamStruct)), 0);
    // Failures are reported as the outer call reports them.
    std::memset(static_cast<void*>(res.get()), 0x11, sizeof *res);
    EXPECT_EQ(probe.fail(Status::pilot_failed), Status::pilot_failed);
    EXPECT_EQ(res->status, 0.0);
    EXPECT_EQ(std::string(res->message), "fmdemod ERROR: insufficient data for analysis. ");

    EXPECT_TRUE(outer.run(Operation::demodulate));  // all 300 samples
}

// An audio entry point nested in the RDS entry after its first block resets
// the working parameters; kept aside, the demodulator's continuation is back
// for the next block, and the blocks the outer call owns are left alone.
TEST_F(EntryFrameTest, NestedAudioCallKeepsTheContinuationKeptAside) {
    Storage& s = engine_storage(engine);
    EntryFrame outer(s, *res, in, caller,
                     FrameSettings{.clear = {.stereo = true, .chunk = true},
                                   .samples = FrameSamples::per_block,
                                   .stamp_version = false,
                                   .failure = FrameFailure::status_and_length});
    ParamFields& working = s.params.named;
    working.demodHistoryLen = 3.0;
    working.demodHistory[0] = 0.25;
    working.demodHistory[2] = -0.75;
    working.demodDecimOffset = 2.0;
    working.demodLastPhase = 1.5;
    auto continued = std::make_unique<ParamStruct>(s.params);
    s.chunk.main.values[7] = 7.0;
    s.stereo.main.values[7] = 7.0;
    s.rds_joined[7] = 7.0;

    // 4096 samples of a 1 kHz tone at 48 kHz in the outer call's audio buffer.
    constexpr double kRate_hz = 48000.0;
    constexpr std::size_t kSamples = 4096;
    for (std::size_t k = 0; k < kSamples; ++k) {
        s.audio_samples.mono[k] = std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(k) / kRate_hz);
    }
    InputDataStruct& record = s.audio_in[0];
    record =
        InputDataStruct{static_cast<double>(kSamples), kRate_hz, kArrayModeOneSignal, s.audio_samples.mono, nullptr};
    auto user = std::make_unique<FmAnaUserSettingsStruct>();
    {
        const KeptWorkingParams kept(s);
        ASSERT_EQ(analyze_mono_audio(s, *res, record, caller, *user), Status::ok);
        EXPECT_EQ(working.demodLastPhase, 1000.0);  // the nested call's own defaults
        EXPECT_EQ(working.demodHistoryLen, 0.0);
    }
    EXPECT_EQ(std::memcmp(&s.params, continued.get(), sizeof(ParamStruct)), 0);
    EXPECT_EQ(s.chunk.main.values[7], 7.0);
    EXPECT_EQ(s.stereo.main.values[7], 7.0);
    EXPECT_EQ(s.rds_joined[7], 7.0);
    EXPECT_EQ(s.audio_samples.mono[1], std::sin(2.0 * std::numbers::pi * 1000.0 / kRate_hz));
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
