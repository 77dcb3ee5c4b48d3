// SPDX-License-Identifier: Apache-2.0
// Generating test captures: one second of the standard stereo + RDS capture
// at 639375 Hz, and its parts.
#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

namespace {

using namespace fmana::synth;

// Times one second of signal generation along three paths: the whole capture, the RDS waveform
// alone and FM modulation with noise. Inputs are built before each timing loop, and DoNotOptimize
// keeps the results from being discarded as unused.
void BM_StereoRdsCaptureOneSecond(benchmark::State& state) {
    const MultiplexSettings settings = default_multiplex_settings();
    FmModulatorSettings modulator;
    modulator.rate_hz = static_cast<double>(state.range(0));
    for (auto _ : state) {
        Capture capture = generate_capture(settings, modulator, 1.0);
        benchmark::DoNotOptimize(capture.iq.data());
    }
    // Counts samples as items, which holds only while the duration above stays 1.0 s: 639375 per
    // iteration for the first Arg.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StereoRdsCaptureOneSecond)->Arg(639375)->Arg(1278750)->Unit(benchmark::kMillisecond);

void BM_RdsWaveformOneSecond(benchmark::State& state) {
    RdsProgram program;
    program.radiotext = "benchmark";
    std::vector<RdsGroup> groups;
    const std::vector<RdsGroup> cycle = rds_program_cycle(program);
    // Twelve groups of 104 bits give 1248 bits, about 1.05 s at 1187.5 bit/s, enough to span the
    // buffer; the modulo repeats a shorter cycle.
    for (int g = 0; g < 12; ++g) {
        groups.push_back(cycle[static_cast<std::size_t>(g) % cycle.size()]);
    }
    const std::vector<std::uint8_t> coded = rds_differential_encode(rds_group_bits(groups));
    // Allocated once and overwritten, so allocation stays untimed.
    std::vector<double> out(639375);
    for (auto _ : state) {
        rds_biphase_waveform(coded, kRdsBitRate_hz, 639375.0, 0.0, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RdsWaveformOneSecond)->Unit(benchmark::kMillisecond);

void BM_FmModulateOneSecondWithNoise(benchmark::State& state) {
    const std::vector<double> multiplex(639375, 1000.0);
    FmModulatorSettings settings;
    settings.carrier_to_noise_db = 30.0;
    for (auto _ : state) {
        // Returns a new vector, so its allocation is timed too.
        auto iq = fm_modulate(multiplex, settings);
        benchmark::DoNotOptimize(iq.data());
    }
}
BENCHMARK(BM_FmModulateOneSecondWithNoise)->Unit(benchmark::kMillisecond);

}  // namespace
