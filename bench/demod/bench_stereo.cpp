// SPDX-License-Identifier: Apache-2.0
// Operation 's' at full size: 32768 multiplex samples (the capacity of the
// scratch arrays its filters run in) of the standard stereo test signal, at
// both multiplex rates; and the pilot estimate alone.
#include "demod/pilot_estimate.hpp"
#include "demod/stereo_demux.hpp"
#include "dsp/biquad.hpp"
#include "engine/core.hpp"
#include "engine/defaults.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kFullSize = 32768;

// The standard test signal with the audio at 30 kHz deviation: at full scale
// (about 65 kHz) a left-only tone's sum signal carries more than 33 times the
// pilot's power, which the pilot test takes for a mono signal.
std::vector<double> stereo_multiplex(double rate_hz) {
    fmana::synth::MultiplexSettings spec = fmana::synth::default_multiplex_settings();
    spec.audio_deviation_hz = 30000.0;
    return fmana::synth::compose_multiplex(spec, rate_hz, kFullSize).multiplex_hz;
}

void BM_StereoOperation(benchmark::State& state) {
    const auto rate_hz = static_cast<double>(state.range(0));
    fmana::Engine engine;
    fmana::Storage& storage = fmana::engine_storage(engine);
    fmana::write_default_params(storage.params, fmana::DefaultNames::with);
    const std::vector<double> x = stereo_multiplex(rate_hz);
    std::copy(x.begin(), x.end(), storage.input.first);
    storage.input.count = static_cast<double>(kFullSize);
    storage.input.rate_hz = rate_hz;
    storage.input.array_mode = 1.0;
    for (auto _ : state) {
        fmana::fm_analysis_core(storage.work, storage.params, storage.result, fmana::Operation::stereo, storage.input);
        benchmark::DoNotOptimize(storage.result.stereo.stereo_flag);
    }
    if (storage.result.status != 1.0 || storage.result.stereo.stereo_flag != 1.0) {
        state.SkipWithError("stereo demultiplexing failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFullSize));
}
BENCHMARK(BM_StereoOperation)->Arg(127875)->Arg(213125)->Unit(benchmark::kMicrosecond);

// The pilot estimate looks at no more than 4000 samples, whatever the input.
void BM_PilotEstimate(benchmark::State& state) {
    const std::vector<double> x = stereo_multiplex(127875.0);
    const fmana::StereoFilters filters = fmana::stereo_filters(127875.0);
    auto work = std::make_unique<fmana::PilotWork>();
    fmana::PilotSettings settings;
    settings.rate_hz = 127875.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fmana::estimate_pilot(x, filters.pilot, settings, *work));
    }
}
BENCHMARK(BM_PilotEstimate)->Unit(benchmark::kMicrosecond);

// The 15-section audio low-pass over one block's multiplex (13107 samples at
// 127875 Hz): the cascade as it runs, and the sections one whole pass after
// the other, which it must equal.
void BM_AudioLowpassCascade(benchmark::State& state) {
    const std::vector<double> x = stereo_multiplex(127875.0);
    const fmana::StereoFilters filters = fmana::stereo_filters(127875.0);
    std::vector<double> first(13107);
    std::vector<double> second(first.size());
    for (auto _ : state) {
        std::copy_n(x.begin(), first.size(), first.begin());
        benchmark::DoNotOptimize(fmana::biquad_cascade(filters.audio->sections, first, second).data());
    }
}
BENCHMARK(BM_AudioLowpassCascade)->Unit(benchmark::kMicrosecond);

void BM_AudioLowpassSectionBySection(benchmark::State& state) {
    const std::vector<double> x = stereo_multiplex(127875.0);
    const fmana::StereoFilters filters = fmana::stereo_filters(127875.0);
    std::vector<double> y(13107);
    for (auto _ : state) {
        std::copy_n(x.begin(), y.size(), y.begin());
        for (const fmana::BiquadCoefficients& section : filters.audio->sections) {
            fmana::biquad_section(section, y, y);
        }
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_AudioLowpassSectionBySection)->Unit(benchmark::kMicrosecond);

}  // namespace
