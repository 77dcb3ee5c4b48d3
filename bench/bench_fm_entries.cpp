// SPDX-License-Identifier: Apache-2.0
// The three FM programme exports on one engine call's worth of capture:
// 65536 I/Q samples at 639375 Hz (102.5 ms of signal) of a stereo broadcast
// from the generator (1 kHz in the left channel at 40 kHz of audio deviation,
// 19 kHz pilot, RDS), tones detected automatically. The target is at least
// 50 times faster than the signal lasts (2.05 ms per call); the
// "realtime_factor" counter shows seconds of signal analyzed per second, and
// "allocations" the operator new calls inside one call (none expected).
#include "allocation_count.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr double kRate_hz = fmana::synth::kCaptureRateLow_hz;
constexpr std::size_t kSamples = 65536;

struct IqArrays {
    std::vector<double> i;
    std::vector<double> q;
};

IqArrays stereo_capture() {
    fmana::synth::MultiplexSettings spec;
    spec.left.tones = {{1000.0, 1.0, 0.0}};
    spec.audio_deviation_hz = 40000.0;
    fmana::synth::FmModulatorSettings modulator;
    modulator.rate_hz = kRate_hz;
    const fmana::synth::GroundTruth truth = fmana::synth::compose_multiplex(spec, kRate_hz, kSamples);
    const auto iq = fmana::synth::fm_modulate(truth.multiplex_hz, modulator);
    IqArrays arrays;
    for (const auto& x : iq) {
        arrays.i.push_back(x.real());
        arrays.q.push_back(x.imag());
    }
    return arrays;
}

template <typename Call>
void run_entry(benchmark::State& state, Call call, bool decodes_stereo) {
    IqArrays capture = stereo_capture();
    fmana::Engine engine;
    auto res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    const FmAnaUserSettingsStruct user{};  // automatic tone detection
    const InputDataStruct in{static_cast<double>(kSamples), kRate_hz, 0.0, capture.i.data(), capture.q.data()};
    long allocations = 0;
    for (auto _ : state) {
        const long before = fmana::bench::allocation_count();
        const fmana::Status status = call(engine, *res, in, *params, user);
        allocations += fmana::bench::allocation_count() - before;
        if (status != fmana::Status::ok || (decodes_stereo && res->stereo.stereo_flag != 1.0)) {
            state.SkipWithError("the analysis failed or did not decode stereo");
            break;
        }
        benchmark::DoNotOptimize(res->audioMono.snr_db);
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kSamples) / kRate_hz,
                           benchmark::Counter::kIsRate);
}

void BM_FmMonoAnalysis(benchmark::State& state) {
    run_entry(
        state,
        [](fmana::Engine& engine, FmAnaRes& res, const InputDataStruct& in, ParamStruct& params,
           const FmAnaUserSettingsStruct& user) { return engine.fm_vsa_mono_analysis(res, in, params, user); },
        false);
}
BENCHMARK(BM_FmMonoAnalysis)->Unit(benchmark::kMillisecond);

void BM_FmStereoAnalysis(benchmark::State& state) {
    run_entry(
        state,
        [](fmana::Engine& engine, FmAnaRes& res, const InputDataStruct& in, ParamStruct& params,
           const FmAnaUserSettingsStruct& user) { return engine.fm_vsa_stereo_analysis(res, in, params, user); },
        true);
}
BENCHMARK(BM_FmStereoAnalysis)->Unit(benchmark::kMillisecond);

void BM_FmAutomaticAnalysis(benchmark::State& state) {
    run_entry(
        state,
        [](fmana::Engine& engine, FmAnaRes& res, const InputDataStruct& in, ParamStruct& params,
           const FmAnaUserSettingsStruct& user) { return engine.fm_vsa_analysis(res, in, params, user); },
        true);
}
BENCHMARK(BM_FmAutomaticAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace
