// SPDX-License-Identifier: Apache-2.0
// Our radix-2 FFT (table and recurrence forms) against FFTW at the two
// transform lengths that matter: 4096 (multiplex spectra) and 32768 (the
// largest spectrum).
#include "bench_signal.hpp"
#include "dsp/fft.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace {

// Times three in-place transforms on complex noise of the same length. Because each transform
// overwrites its input, every iteration first copies the noise back; that copy is timed in all
// three benchmarks, so it weighs on them alike. Plans are made before the loops and are not timed.
// Items processed are iterations times length, which makes the reported rate samples per second.
void BM_FftTable(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto plan = std::make_unique<fmana::FftPlan>();
    const std::vector<std::complex<double>> input = fmana::bench::complex_noise(n);
    std::vector<std::complex<double>> x(n);
    for (auto _ : state) {
        x = input;
        fmana::fft_radix2(x, *plan);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FftTable)->Arg(4096)->Arg(32768);

void BM_FftRecurrence(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::complex<double>> input = fmana::bench::complex_noise(n);
    std::vector<std::complex<double>> x(n);
    for (auto _ : state) {
        x = input;
        fmana::fft_radix2(x);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FftRecurrence)->Arg(4096)->Arg(32768);

// In place, like ours, with a measured plan.
void BM_Fftw(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const std::vector<std::complex<double>> input = fmana::bench::complex_noise(static_cast<std::size_t>(n));
    auto* buffer = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
    // FFTW_MEASURE overwrites the buffer while it tries out algorithms, so the input must be
    // copied in after planning, as the loop does.
    const fftw_plan plan = fftw_plan_dft_1d(n, buffer, buffer, FFTW_FORWARD, FFTW_MEASURE);
    // fftw_complex is two doubles, real then imaginary, the same layout as std::complex<double>.
    auto* x = reinterpret_cast<std::complex<double>*>(buffer);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), x);
        fftw_execute(plan);
        benchmark::DoNotOptimize(x);
    }
    // The plan refers to the buffer, so it goes first.
    fftw_destroy_plan(plan);
    fftw_free(buffer);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Fftw)->Arg(4096)->Arg(32768);

}  // namespace
