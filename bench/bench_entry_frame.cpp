// SPDX-License-Identifier: Apache-2.0
// The frame that every analysis call pays before any DSP: clearing the
// working blocks, loading the samples, running the defaults operation and
// merging the caller's parameters.
#include "api/entry_frame.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_EntryFrame(benchmark::State& state) {
    const auto samples = static_cast<std::size_t>(state.range(0));
    fmana::Engine engine;
    auto res = std::make_unique<FmAnaRes>();
    auto caller = std::make_unique<ParamStruct>();
    engine.setting_param_default(*caller);
    std::vector<double> i_samples(samples, 0.5);
    std::vector<double> q_samples(samples, -0.5);
    InputDataStruct in{static_cast<double>(samples), 639375.0, 0.0, i_samples.data(), q_samples.data()};
    for (auto _ : state) {
        fmana::EntryFrame frame(fmana::engine_storage(engine), *res, in, *caller);
        benchmark::DoNotOptimize(frame.succeed());
    }
}
BENCHMARK(BM_EntryFrame)->Arg(65536)->Arg(4096);

void BM_SettingParamDefault(benchmark::State& state) {
    fmana::Engine engine;
    ParamStruct params{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.setting_param_default(params));
    }
}
BENCHMARK(BM_SettingParamDefault);

}  // namespace
