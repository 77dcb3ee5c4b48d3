// SPDX-License-Identifier: Apache-2.0
// The peer of the demodulator benchmark: liquid-dsp's freqdem (one
// arctangent per sample, single precision) followed by firdecim_rrrf by 5
// with the same 81-tap table, on the same 65536 samples at 639375 Hz.
#include "bench_signal.hpp"
#include "dsp/fir_tables.hpp"

#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include <liquid/liquid.h>

namespace {

void BM_LiquidFreqdemFirdecim(benchmark::State& state) {
    constexpr double kRate_hz = 639375.0;
    constexpr unsigned kFactor = 5;
    const fmana::bench::IqBlock block = fmana::bench::fm_test_block(kRate_hz);
    std::vector<std::complex<float>> iq(fmana::bench::kBlockSamples);
    for (std::size_t n = 0; n < iq.size(); ++n) {
        iq[n] = {static_cast<float>(block.i[n]), static_cast<float>(block.q[n])};
    }
    std::vector<float> taps(fmana::kFirT81.begin(), fmana::kFirT81.end());
    std::vector<float> deviation(iq.size());
    std::vector<float> out(iq.size() / kFactor);

    // kf = 1/fs: the output is the phase step x fs / 2 pi, in Hz.
    freqdem demodulator = freqdem_create(static_cast<float>(1.0 / kRate_hz));
    firdecim_rrrf decimator = firdecim_rrrf_create(kFactor, taps.data(), static_cast<unsigned>(taps.size()));
    for (auto _ : state) {
        freqdem_demodulate_block(demodulator, iq.data(), static_cast<unsigned>(iq.size()), deviation.data());
        firdecim_rrrf_execute_block(decimator, deviation.data(), static_cast<unsigned>(out.size()), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    firdecim_rrrf_destroy(decimator);
    freqdem_destroy(demodulator);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fmana::bench::kBlockSamples));
}
BENCHMARK(BM_LiquidFreqdemFirdecim)->Unit(benchmark::kMicrosecond);

}  // namespace
