// SPDX-License-Identifier: Apache-2.0
// The two audio exports on 65536 samples of 48 kHz audio (1.365 s) with
// automatic tone detection: the target is at least 100 times faster than
// the audio lasts (13.7 ms per call) and no allocation inside the call,
// which the "allocations" counter shows (operator new is counted).
#include "allocation_count.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kRate_hz = 48000.0;
constexpr std::size_t kSamples = 65536;

// A 1 kHz tone with 2nd and 3rd harmonics in noise in the left channel, a
// 3 kHz one in the right, each leaking 40 dB into the other.
fmana::synth::AudioSignal bench_audio() {
    fmana::synth::ChannelSettings left;
    left.harmonics = {{1000.0, {0.5, 0.005, 0.0025}}};
    left.tones = {{3000.0, 0.005}};
    left.noise = {1e-4, 7, 0.0};
    fmana::synth::ChannelSettings right;
    right.tones = {{3000.0, 0.5}, {1000.0, 0.005}};
    right.noise = {1e-4, 7, 0.0};
    return fmana::synth::generate_audio(left, right, fmana::synth::PreEmphasis::none, kRate_hz, kSamples);
}

using AudioEntry = fmana::Status (fmana::Engine::*)(FmAnaRes&, InputDataStruct&, ParamStruct&,
                                                    const FmAnaUserSettingsStruct&) noexcept;

void run_entry(benchmark::State& state, AudioEntry entry, double array_mode) {
    fmana::synth::AudioSignal audio = bench_audio();
    fmana::Engine engine;
    auto res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    const FmAnaUserSettingsStruct user{};  // automatic tone detection
    long allocations = 0;
    for (auto _ : state) {
        InputDataStruct in{static_cast<double>(kSamples), kRate_hz, array_mode, audio.left.data(), audio.right.data()};
        const long before = fmana::bench::allocation_count();
        const fmana::Status status = (engine.*entry)(*res, in, *params, user);
        allocations += fmana::bench::allocation_count() - before;
        if (status != fmana::Status::ok) {
            state.SkipWithError("the analysis failed");
            break;
        }
        benchmark::DoNotOptimize(res->audioMono.snr_db);
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kSamples) / kRate_hz,
                           benchmark::Counter::kIsRate);  // seconds of audio analyzed per second
}

void BM_AudioMonoAnalysis(benchmark::State& state) {
    run_entry(state, &fmana::Engine::audio_vsa_mono_analysis, 1.0);
}
BENCHMARK(BM_AudioMonoAnalysis)->Unit(benchmark::kMillisecond);

void BM_AudioStereoAnalysis(benchmark::State& state) {
    run_entry(state, &fmana::Engine::audio_vsa_stereo_analysis, -1.0);
}
BENCHMARK(BM_AudioStereoAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace
