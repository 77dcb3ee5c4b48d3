// SPDX-License-Identifier: Apache-2.0
// The spectrum operation and the two RF/demodulation exports at full size.
#include "bench_signal.hpp"
#include "engine/core.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// Times the spectrum work at two levels. The operation benchmark fills the engine's own storage
// and calls the analysis core directly, while the two export benchmarks share one runner that goes
// through the public Engine methods with caller-owned structures. Input is prepared once before
// each loop, and success is checked after it, so the checks add nothing to the measured time.
constexpr double kRate_hz = 639375.0;

// Operation 'v' alone on 32768 I/Q samples, Blackman-Harris at RBW 100 Hz.
void BM_SpectrumOperation(benchmark::State& state) {
    fmana::Engine engine;
    fmana::Storage& storage = fmana::engine_storage(engine);
    engine.setting_param_default(storage.params);
    // These two overrides must follow setting_param_default, which would otherwise replace them
    // with the defaults.
    storage.params.named.resBw = 100.0;
    storage.params.named.toneDetect = 0.0;
    const fmana::bench::IqBlock block = fmana::bench::fm_test_block(kRate_hz);
    storage.input.count = 32768.0;
    storage.input.rate_hz = kRate_hz;
    storage.input.array_mode = 0.0;
    std::copy_n(block.i.begin(), 32768, storage.input.first);
    std::copy_n(block.q.begin(), 32768, storage.input.second);
    for (auto _ : state) {
        fmana::fm_analysis_core(storage.work, storage.params, storage.result, fmana::Operation::spectrum,
                                storage.input);
        benchmark::DoNotOptimize(storage.result.status);
    }
    // This sees the result of the last iteration. The exact comparison works because 100.0 has an
    // exact double representation.
    if (storage.result.status != 1.0 || storage.result.summary.rbw_hz != 100.0) {
        state.SkipWithError("spectrum operation failed");
    }
}
BENCHMARK(BM_SpectrumOperation)->Unit(benchmark::kMillisecond);

using Entry = fmana::Status (fmana::Engine::*)(FmAnaRes&, const InputDataStruct&, const ParamStruct&) noexcept;

// Takes the export as a member pointer, so a method can be timed here only if it has Entry's
// signature.
void run_export(benchmark::State& state, Entry entry) {
    fmana::Engine engine;
    auto res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    fmana::bench::IqBlock block = fmana::bench::fm_test_block(kRate_hz);
    // The input holds pointers into block, which must therefore outlive the loop.
    InputDataStruct in{static_cast<double>(fmana::bench::kBlockSamples), kRate_hz, 0.0, block.i.data(), block.q.data()};
    fmana::Status status = fmana::Status::ok;
    for (auto _ : state) {
        status = (engine.*entry)(*res, in, *params);
        benchmark::DoNotOptimize(status);
    }
    if (status != fmana::Status::ok) {
        state.SkipWithError("export failed");
    }
}

void BM_RfAnalysisExport(benchmark::State& state) {
    run_export(state, &fmana::Engine::fm_vsa_rf_analysis);
}
BENCHMARK(BM_RfAnalysisExport)->Unit(benchmark::kMillisecond);

void BM_FmdemodSpectrumExport(benchmark::State& state) {
    run_export(state, &fmana::Engine::fm_vsa_fmdemod_spectrum);
}
BENCHMARK(BM_FmdemodSpectrumExport)->Unit(benchmark::kMillisecond);

}  // namespace
