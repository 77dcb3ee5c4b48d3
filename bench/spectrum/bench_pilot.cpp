// SPDX-License-Identifier: Apache-2.0
// Operation 'i' at full size: a full input block of 65536 multiplex samples
// of the standard stereo test signal with RDS, of which the detection
// analyses its largest range, 8192 samples.
#include "engine/core.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double kRate_hz = 127875.0;
constexpr std::size_t kBlock = 65536;

void BM_PilotOperation(benchmark::State& state) {
    fmana::Engine engine;
    fmana::Storage& storage = fmana::engine_storage(engine);
    engine.setting_param_default(storage.params);
    const std::vector<double> x =
        fmana::synth::compose_multiplex(fmana::synth::default_multiplex_settings(), kRate_hz, kBlock).multiplex_hz;
    std::copy(x.begin(), x.end(), storage.input.first);
    storage.input.count = static_cast<double>(kBlock);
    storage.input.rate_hz = kRate_hz;
    storage.input.array_mode = 1.0;
    for (auto _ : state) {
        fmana::fm_analysis_core(storage.work, storage.params, storage.result, fmana::Operation::pilot, storage.input);
        benchmark::DoNotOptimize(storage.result.stereo.stereo_flag);
    }
    if (storage.result.status != 1.0 || storage.result.stereo.stereo_flag != 1.0 ||
        storage.result.rds.subcarrier_flag != 1.0) {
        state.SkipWithError("pilot detection failed");
    }
}
BENCHMARK(BM_PilotOperation)->Unit(benchmark::kMicrosecond);

}  // namespace
