// SPDX-License-Identifier: Apache-2.0
// fm_vsa_RDS_analysis on 327680 I/Q samples at 639375 Hz (0.5125 s, the most
// one call analyses): five blocks demodulated, joined and decoded, with the
// bit-error rate against "HELLO". The goal is 50 times real time: a call
// under 10 ms. Types 1 and 2 add the audio analysis of the first block.
#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace fmana;

constexpr double kRate_hz = 639375.0;
constexpr std::size_t kSamples = 327680;

struct Capture {
    std::vector<double> i, q;
};

const Capture& capture() {
    static const Capture c = [] {
        synth::MultiplexSettings spec = synth::default_multiplex_settings();
        spec.rds.program.raw_groups = synth::rds_reference_groups("HELLO", 5);
        synth::FmModulatorSettings modulator;
        modulator.carrier_to_noise_db = 40.0;
        modulator.seed = 20240612;
        const synth::Capture iq = synth::generate_capture(spec, modulator, static_cast<double>(kSamples) / kRate_hz);
        Capture out;
        for (std::size_t k = 0; k < kSamples; ++k) {
            out.i.push_back(iq.iq[k].real());
            out.q.push_back(iq.iq[k].imag());
        }
        return out;
    }();
    return c;
}

void BM_RdsAnalysis(benchmark::State& state) {
    Capture c = capture();
    Engine engine;
    const auto res = std::make_unique<FmAnaRes>();
    const auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    FmAnaUserSettingsStruct user{};
    RdsRefStringStruct ref{"HELLO", 6.0};
    const auto type = static_cast<FM_ANALYSIS_TYPE>(state.range(0));
    for (auto _ : state) {
        InputDataStruct in{static_cast<double>(kSamples), kRate_hz, 0.0, c.i.data(), c.q.data()};
        const Status status = engine.fm_vsa_RDS_analysis(*res, in, *params, &user, type, &ref);
        if (status != Status::ok || res->rdsText.ber_computed != 1) {
            state.SkipWithError("the analysis failed");
            break;
        }
        benchmark::DoNotOptimize(res->rdsText.bit_error_rate);
    }
    state.counters["real_time_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kSamples) / kRate_hz,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RdsAnalysis)->Arg(0)->Arg(1)->Arg(2)->ArgName("type")->Unit(benchmark::kMillisecond);

}  // namespace
