// The spectrum operation and the two RF/demodulation exports at full size.
#include "engine/core.hpp"
#include "engine/storage.hpp"

#include <fmana/engine.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate_hz = 639375.0;

// A carrier deviated +-75 kHz by a 1 kHz tone.
struct Capture {
    std::vector<double> i;
    std::vector<double> q;
    explicit Capture(std::size_t n) : i(n), q(n) {
        for (std::size_t k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / kRate_hz;
            const double phase = 75.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
            i[k] = std::cos(phase);
            q[k] = std::sin(phase);
        }
    }
};

// Operation 'v' alone on 32768 I/Q samples, Blackman-Harris at RBW 100 Hz.
void BM_SpectrumOperation(benchmark::State& state) {
    fmana::Engine engine;
    fmana::Storage& storage = engine.storage();
    engine.setting_param_default(&storage.params);
    storage.params.named.resBw = 100.0;
    storage.params.named.toneDetect = 0.0;
    const Capture capture(32768);
    storage.input.count = 32768.0;
    storage.input.rate_hz = kRate_hz;
    storage.input.array_mode = 0.0;
    std::copy(capture.i.begin(), capture.i.end(), storage.input.first);
    std::copy(capture.q.begin(), capture.q.end(), storage.input.second);
    for (auto _ : state) {
        fmana::fm_analysis_core(storage.work, storage.params, storage.result, 'v', storage.input);
        benchmark::DoNotOptimize(storage.result.status);
    }
    if (storage.result.status != 1.0 || storage.result.summary.rbw_hz != 100.0) {
        state.SkipWithError("spectrum operation failed");
    }
}
BENCHMARK(BM_SpectrumOperation)->Unit(benchmark::kMillisecond);

using Entry = int (fmana::Engine::*)(FmAnaRes*, InputDataStruct*, ParamStruct*) noexcept;

void run_export(benchmark::State& state, Entry entry) {
    fmana::Engine engine;
    auto res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(params.get());
    Capture capture(65536);
    InputDataStruct in{65536.0, kRate_hz, 0.0, capture.i.data(), capture.q.data()};
    int code = 0;
    for (auto _ : state) {
        code = (engine.*entry)(res.get(), &in, params.get());
        benchmark::DoNotOptimize(code);
    }
    if (code != 0) {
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
