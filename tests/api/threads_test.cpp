// SPDX-License-Identifier: Apache-2.0
// The exports from many threads at once, and one Engine per thread: every
// call gives the same bytes as the same call made alone. The shared engine
// serialises the C exports; separate engines share nothing. Built under
// ThreadSanitizer too (FMANA_SANITIZE=thread), where a data race fails it.
#include <fmana/fmana.h>
#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kThreads = 8;
constexpr std::size_t kSamples = 8192;
constexpr double kRate_hz = 639375.0;

// Capture t: a carrier at an offset of its own, frequency modulated by a
// 1 kHz cosine of a deviation of its own, so every thread's result differs.
struct Capture {
    std::vector<double> i = std::vector<double>(kSamples);
    std::vector<double> q = std::vector<double>(kSamples);
    InputDataStruct in{};

    explicit Capture(std::size_t t) {
        const double offset_hz = 1000.0 * static_cast<double>(t);
        const double deviation_hz = 5000.0 + 2500.0 * static_cast<double>(t);
        for (std::size_t k = 0; k < kSamples; ++k) {
            const double time_s = static_cast<double>(k) / kRate_hz;
            const double phase = 2.0 * std::numbers::pi * offset_hz * time_s +
                                 deviation_hz / 1000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * time_s);
            i[k] = std::cos(phase);
            q[k] = std::sin(phase);
        }
        in = InputDataStruct{static_cast<double>(kSamples), kRate_hz, 0.0, i.data(), q.data()};
    }
};

using Export = int (*)(FmAnaRes*, InputDataStruct*, ParamStruct*);
using Method = fmana::Status (fmana::Engine::*)(FmAnaRes&, const InputDataStruct&, const ParamStruct&) noexcept;

struct Call {
    Export c_export;
    Method method;
};
constexpr Call kCalls[] = {{&fm_vsa_rf_analysis, &fmana::Engine::fm_vsa_rf_analysis},
                           {&fm_vsa_fmdemod_spectrum, &fmana::Engine::fm_vsa_fmdemod_spectrum}};

class Threads : public ::testing::Test {
protected:
    std::vector<Capture> captures;
    ParamStruct params{};
    // reference[t][c]: call c on capture t, made alone.
    std::vector<std::vector<std::unique_ptr<FmAnaRes>>> reference;

    void SetUp() override {
        ASSERT_EQ(setting_param_default(&params), 0);
        for (std::size_t t = 0; t < kThreads; ++t) {
            captures.emplace_back(t);
        }
        for (std::size_t t = 0; t < kThreads; ++t) {
            reference.emplace_back();
            for (const Call& call : kCalls) {
                auto res = std::make_unique<FmAnaRes>();
                ASSERT_EQ(call.c_export(res.get(), &captures[t].in, &params), 0) << res->message;
                reference.back().push_back(std::move(res));
            }
        }
    }

    // Runs body(t, res) on kThreads threads, each several rounds, and counts
    // the results that differ from the reference in any byte.
    template <typename Body>
    int differences(Body body) {
        std::vector<int> bad(kThreads, 0);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                auto res = std::make_unique<FmAnaRes>();
                for (int round = 0; round < 3; ++round) {
                    for (std::size_t c = 0; c < std::size(kCalls); ++c) {
                        std::memset(static_cast<void*>(res.get()), 0, sizeof(FmAnaRes));
                        body(t, c, *res);
                        if (std::memcmp(res.get(), reference[t][c].get(), sizeof(FmAnaRes)) != 0) {
                            ++bad[t];
                        }
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        int total = 0;
        for (const int b : bad) {
            total += b;
        }
        return total;
    }
};

TEST_F(Threads, SharedEngineThroughTheCExportsGivesTheSameBytes) {
    EXPECT_EQ(differences([&](std::size_t t, std::size_t c, FmAnaRes& res) {
                  ParamStruct own = params;
                  kCalls[c].c_export(&res, &captures[t].in, &own);
              }),
              0);
}

TEST_F(Threads, OneEnginePerThreadGivesTheSameBytes) {
    std::vector<std::unique_ptr<fmana::Engine>> engines;
    for (std::size_t t = 0; t < kThreads; ++t) {
        engines.push_back(std::make_unique<fmana::Engine>());
    }
    EXPECT_EQ(differences([&](std::size_t t, std::size_t c, FmAnaRes& res) {
                  fmana::Engine& engine = *engines[t];
                  const Method method = kCalls[c].method;
                  (engine.*method)(res, captures[t].in, params);
              }),
              0);
}

}  // namespace
