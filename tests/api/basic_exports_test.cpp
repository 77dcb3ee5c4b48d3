// SPDX-License-Identifier: Apache-2.0
// The two exports that perform no analysis, called as a caller would: through
// libfmana.so, from several threads at once too.
#include "support/default_table.hpp"

#include <fmana/fmana.h>
#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the version and default-parameter exports byte for byte, then the null handling of two
// analysis exports, and last the first two exports under threads. Most buffers are filled with a
// known pattern before a call, so that a byte the export skipped, or one it had to leave alone,
// shows in the comparison. The threaded tests fill one reference record before any thread starts,
// only read it afterwards, and count mismatches in an atomic that is read after the joins. The
// version text is 23 characters long; the sizes 24 and 25 used below build on that.
constexpr char kVersion[] = "1.2.15 (2009-09-29) QVT";

TEST(GetApiVersion, WritesTheTextAndZerosIntoExactly25Bytes) {
    char text[40];
    std::memset(text, '#', sizeof text);
    int length = 0;
    EXPECT_EQ(get_api_version(text, &length), 0);
    // The reported length is the 23 characters plus one zero, one less than the 25 bytes written.
    EXPECT_EQ(length, 24);
    char expected[40];
    std::memset(expected, '#', sizeof expected);
    // Zeroing 25 bytes before copying 23 characters leaves bytes 23 and 24 zero, while bytes 25 to
    // 39 keep '#' and so catch a write past the end.
    std::memset(expected, 0, 25);
    std::memcpy(expected, kVersion, 23);
    EXPECT_EQ(std::memcmp(text, expected, sizeof text), 0);
}

TEST(GetApiVersion, NullPointersReturnTenAndWriteNothing) {
    char text[25];
    std::memset(text, '#', sizeof text);
    // No successful call reports a negative length, so -7 surviving shows that the good pointer
    // was not written when the other one was null.
    int length = -7;
    EXPECT_EQ(get_api_version(nullptr, &length), FMANA_ERR_ARGUMENT);
    EXPECT_EQ(length, -7);
    EXPECT_EQ(get_api_version(text, nullptr), FMANA_ERR_ARGUMENT);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(get_api_version(nullptr, nullptr), FMANA_ERR_ARGUMENT);
}

TEST(SettingParamDefault, SameBytesWhateverTheCallerRecordHeld) {
    auto first = std::make_unique<ParamStruct>();
    auto second = std::make_unique<ParamStruct>();
    std::memset(first.get(), 0x00, sizeof *first);
    // The two fills differ in every bit, so any byte the export left unwritten would make the
    // records unequal.
    std::memset(second.get(), 0xff, sizeof *second);
    EXPECT_EQ(setting_param_default(first.get()), 0);
    EXPECT_EQ(setting_param_default(second.get()), 0);
    EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof *first), 0);
    // The blank at the end is part of the stored name.
    EXPECT_EQ(std::string(first->named.windowName), "blackmanharris ");
    EXPECT_EQ(first->named.audFreqH, 20000.0);
}

// Every slot of the returned record against the default table: the listed
// numbers, the four names each followed by one blank and zeros, zero elsewhere.
TEST(SettingParamDefault, ReturnsTheDefaultTable) {
    auto params = std::make_unique<ParamStruct>();
    std::memset(params.get(), 0x5a, sizeof *params);
    ASSERT_EQ(setting_param_default(params.get()), 0);

    std::vector<unsigned char> expected(sizeof(ParamStruct), 0);
    for (const auto& [slot, value] : fmana::test::nonzero_default_slots()) {
        // Slots are 8 bytes wide, so slot 3 starts at byte 24.
        std::memcpy(&expected[8 * slot], &value, sizeof value);
    }
    for (const fmana::test::TextDefault& t : fmana::test::text_defaults()) {
        std::memcpy(&expected[t.offset_bytes], t.text.data(), t.text.size());
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(params.get());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Stops at the first mismatch instead of reporting thousands; byte 27, for example, is
        // reported as slot 3.
        ASSERT_EQ(bytes[k], expected[k]) << "byte " << k << " (slot " << k / 8 << ")";
    }
}

TEST(SettingParamDefault, NullPointerReturnsTen) {
    EXPECT_EQ(setting_param_default(nullptr), FMANA_ERR_ARGUMENT);
}

// A null record pointer is refused before anything is touched: the caller's
// result record keeps every byte.
TEST(AnalysisExports, NullPointersLeaveTheRecordUntouched) {
    // Samples and parameters are valid, so each call below has exactly one reason to be refused.
    std::vector<double> i(4096, 1.0);
    std::vector<double> q(4096, 0.0);
    InputDataStruct in{4096.0, 639375.0, 0.0, i.data(), q.data()};
    auto params = std::make_unique<ParamStruct>();
    ASSERT_EQ(setting_param_default(params.get()), 0);
    auto res = std::make_unique<FmAnaRes>();
    std::memset(static_cast<void*>(res.get()), 0x5a, sizeof(FmAnaRes));
    const auto before = std::make_unique<FmAnaRes>(*res);

    using Export = int (*)(FmAnaRes*, InputDataStruct*, ParamStruct*);
    for (const Export call : {&fm_vsa_rf_analysis, &fm_vsa_fmdemod_spectrum}) {
        EXPECT_EQ(call(nullptr, &in, params.get()), FMANA_ERR_ARGUMENT);
        EXPECT_EQ(call(res.get(), nullptr, params.get()), FMANA_ERR_ARGUMENT);
        EXPECT_EQ(call(res.get(), &in, nullptr), FMANA_ERR_ARGUMENT);
        // Changing a copy keeps the original input valid for the next export in the loop.
        InputDataStruct no_first = in;
        no_first.firstArray = nullptr;
        EXPECT_EQ(call(res.get(), &no_first, params.get()), FMANA_ERR_ARGUMENT);
    }
    // Every byte, padding included, must be as the caller left it.
    EXPECT_EQ(std::memcmp(res.get(), before.get(), sizeof(FmAnaRes)),
              0);  // NOLINT(bugprone-suspicious-memory-comparison)
}

// Overlapping calls from several threads are serialised: every call sees a
// complete, correct result.
TEST(SharedEngine, ThreadsHammeringTheExportsSeeConsistentResults) {
    ParamStruct reference;
    ASSERT_EQ(setting_param_default(&reference), 0);
    constexpr int kThreads = 4;
    constexpr int kCalls = 300;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs.
        threads.emplace_back([&, t] {
            auto params = std::make_unique<ParamStruct>();
            for (int i = 0; i < kCalls; ++i) {
                // Neighbouring threads start on different exports: at i = 0 thread 0 asks for the
                // version and thread 1 for the defaults, so the two kinds of call overlap.
                if ((i + t) % 2 == 0) {
                    char text[25];
                    int length = 0;
                    if (get_api_version(text, &length) != 0 || length != 24 || std::strcmp(text, kVersion) != 0) {
                        ++bad;
                    }
                } else {
                    // Wipes the correct record left by the previous round; otherwise a call that
                    // wrote nothing would still compare equal.
                    std::memset(params.get(), t, sizeof *params);
                    if (setting_param_default(params.get()) != 0 ||
                        std::memcmp(params.get(), &reference, sizeof reference) != 0) {
                        ++bad;
                    }
                }
            }
        });
    }
    // The threads use locals of this test by reference, so they must end before those go away and
    // before the count is read.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

// One engine per thread: engines run in parallel without sharing storage.
TEST(EnginePerThread, ParallelEnginesGiveTheSameDefaults) {
    ParamStruct reference;
    // The reference comes from the exported function, so the comparison also shows that a directly
    // constructed engine and the library export agree.
    ASSERT_EQ(setting_param_default(&reference), 0);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            fmana::Engine engine;
            auto params = std::make_unique<ParamStruct>();
            for (int i = 0; i < 200; ++i) {
                if (engine.setting_param_default(*params) != fmana::Status::ok ||
                    std::memcmp(params.get(), &reference, sizeof reference) != 0) {
                    ++bad;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
