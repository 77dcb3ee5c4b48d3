// SPDX-License-Identifier: Apache-2.0
// fmana against its peers on the same input in one process, with the ratios
// (fmana's CPU time over the peer's) printed after the table:
//   demodulation 'd'      liquid-dsp freqdem + firdecim (the same FIR tables)
//   complex FFT           FFTW c2c, planned with FFTW_MEASURE
//   real FFT (two)        FFTW r2c of the same two signals
//   Welch spectrum        FFTW r2c Welch with the same window, hop,
//                         normalisation and dB conversion
// Benchmark-only dependencies: neither library is linked into fmana.
#include "bench_signal.hpp"
#include "dsp/fft.hpp"
#include "dsp/fir_tables.hpp"
#include "dsp/window.hpp"
#include "engine/core.hpp"
#include "engine/defaults.hpp"
#include "engine/engine_access.hpp"
#include "engine/storage.hpp"
#include "spectrum/periodogram.hpp"
#include "spectrum/spectrum_analyzer.hpp"

#include <fmana/engine.hpp>

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs each fmana kernel and its peer as separate benchmarks on the same generated input, then
// compares their times by name. Every pair keeps setup such as planning, allocation and input
// synthesis before the timed loop, and copies or loads its input inside it. RatioReporter passes
// the results on to the console and stores the CPU times, which main() looks up once all
// benchmarks have run. The link between the two is the benchmark name with its argument, so a
// renamed benchmark or a changed Arg must be changed in main() too, or its ratio line silently
// disappears. All of them must also keep the same time unit, because the ratio divides the stored
// numbers as they are.
constexpr double kLowRate_hz = 639375.0;

// ---- demodulation -------------------------------------------------------

void BM_Demodulate(benchmark::State& state) {
    const auto rate_hz = static_cast<double>(state.range(0));
    auto engine = std::make_unique<fmana::Engine>();
    fmana::Storage& storage = fmana::engine_storage(*engine);
    fmana::write_default_params(storage.params, fmana::DefaultNames::with);
    const fmana::bench::IqBlock block = fmana::bench::fm_test_block(rate_hz);
    storage.input.count = static_cast<double>(fmana::bench::kBlockSamples);
    storage.input.rate_hz = rate_hz;
    std::copy(block.i.begin(), block.i.end(), storage.input.first);
    std::copy(block.q.begin(), block.q.end(), storage.input.second);
    // The operation is called directly on the engine's storage, without the engine call around it,
    // so the time compares with the bare peer chain.
    fmana::OperationContext ctx{storage.params, storage.result, storage.input, storage.work};
    for (auto _ : state) {
        fmana::demodulate_operation(ctx);
        benchmark::DoNotOptimize(storage.result.demod.rms_deviation_hz);
    }
}
BENCHMARK(BM_Demodulate)->Arg(639375)->Arg(1278750)->Unit(benchmark::kMicrosecond);

// freqdem, then at 1278750 Hz the same half-band stage by 2, then the same
// 81-tap table by 5.
void BM_LiquidDemodulate(benchmark::State& state) {
    const auto rate_hz = static_cast<double>(state.range(0));
    // Splits the two registered rates: 639375 Hz needs only the decimation by 5, 1278750 Hz is
    // halved first. Both end at 127875 Hz.
    const bool half_band = rate_hz > 1e6;
    const fmana::bench::IqBlock block = fmana::bench::fm_test_block(rate_hz);
    std::vector<std::complex<float>> iq(fmana::bench::kBlockSamples);
    for (std::size_t n = 0; n < iq.size(); ++n) {
        // The peer works in single precision; the conversion is done here, before the timed loop,
        // and does not count against it.
        iq[n] = {static_cast<float>(block.i[n]), static_cast<float>(block.q[n])};
    }
    std::vector<float> t81(fmana::kFirT81.begin(), fmana::kFirT81.end());
    std::vector<float> h19(fmana::kFirHalfBand19.begin(), fmana::kFirHalfBand19.end());
    std::vector<float> deviation(iq.size());
    std::vector<float> halved(iq.size() / 2);
    // Sized for the longer case, 65536 / 5 = 13107 outputs at the low rate; the high rate fills
    // only 32768 / 5 = 6553 of them.
    std::vector<float> out(iq.size() / 5);
    // With kf = 1 / rate the output is the frequency in Hz: at 639375 Hz a phase step of a quarter
    // turn gives 159843.75.
    freqdem demodulator = freqdem_create(static_cast<float>(1.0 / rate_hz));
    // Both decimators are created at either rate, so the destroy calls after the loop need no
    // condition.
    firdecim_rrrf by2 = firdecim_rrrf_create(2, h19.data(), static_cast<unsigned>(h19.size()));
    firdecim_rrrf by5 = firdecim_rrrf_create(5, t81.data(), static_cast<unsigned>(t81.size()));
    for (auto _ : state) {
        freqdem_demodulate_block(demodulator, iq.data(), static_cast<unsigned>(iq.size()), deviation.data());
        if (half_band) {
            firdecim_rrrf_execute_block(by2, deviation.data(), static_cast<unsigned>(halved.size()), halved.data());
            // The count passed to execute_block is that of the outputs: 6553 outputs read 32765 of
            // the 32768 halved samples.
            firdecim_rrrf_execute_block(by5, halved.data(), static_cast<unsigned>(halved.size() / 5), out.data());
        } else {
            firdecim_rrrf_execute_block(by5, deviation.data(), static_cast<unsigned>(out.size()), out.data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    firdecim_rrrf_destroy(by5);
    firdecim_rrrf_destroy(by2);
    freqdem_destroy(demodulator);
}
BENCHMARK(BM_LiquidDemodulate)->Arg(639375)->Arg(1278750)->Unit(benchmark::kMicrosecond);

// ---- FFT ----------------------------------------------------------------

void BM_FftComplex(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto plan = std::make_unique<fmana::FftPlan>();
    const std::vector<std::complex<double>> input = fmana::bench::complex_noise(n);
    std::vector<std::complex<double>> x(n);
    for (auto _ : state) {
        // The transform overwrites x, so the input is restored before every pass. The copy is part
        // of the measured time, here and in the FFTW benchmark alike.
        std::copy(input.begin(), input.end(), x.begin());
        plan->transform(x);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_FftComplex)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

void BM_FftwComplex(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::complex<double>> input = fmana::bench::complex_noise(n);
    // fftw_malloc aligns the array for FFTW's SIMD code; such memory must go back through
    // fftw_free.
    auto* x = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    // FFTW_MEASURE runs trial transforms and overwrites the array while planning, so the data may
    // only be written afterwards. Passing x twice makes the transform in-place.
    fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), x, x, FFTW_FORWARD, FFTW_MEASURE);
    for (auto _ : state) {
        // std::complex<double> has the same layout as fftw_complex, two doubles, which allows the
        // cast. Without a fresh copy the unnormalised transform would multiply the RMS by sqrt(n)
        // on each pass, 64 for n = 4096, and overflow after about 170 passes.
        std::copy(input.begin(), input.end(), reinterpret_cast<std::complex<double>*>(x));
        fftw_execute(plan);
        benchmark::DoNotOptimize(x);
    }
    fftw_destroy_plan(plan);
    fftw_free(x);
}
BENCHMARK(BM_FftwComplex)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

// Two real signals of n points: fmana packs them into one complex transform
// and separates the two power spectra; FFTW transforms each with r2c and
// takes the power of its half spectrum.
void BM_FftRealPair(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto plan = std::make_unique<fmana::FftPlan>();
    // The real parts are the first signal and the imaginary parts the second, so the noise is
    // already packed as a + ib.
    const std::vector<std::complex<double>> input = fmana::bench::complex_noise(n);
    std::vector<std::complex<double>> z(n);
    std::vector<double> power_a(n);
    std::vector<double> power_b(n);
    // The CPU target is looked up once, outside the timed loop.
    const fmana::CpuTarget target = fmana::best_cpu_target();
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), z.begin());
        plan->transform(z);
        // Separation is possible because the spectrum of a real signal is conjugate-symmetric:
        // bins k and n - k of the joint transform together give both spectra.
        fmana::split_pair_power(target, z, 1.0, power_a, power_b);
        benchmark::DoNotOptimize(power_b.data());
    }
}
BENCHMARK(BM_FftRealPair)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

void BM_FftwRealPair(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::complex<double>> input = fmana::bench::complex_noise(n);
    auto* x = static_cast<double*>(fftw_malloc(sizeof(double) * n));
    // A real input of n points has n / 2 + 1 distinct bins, 2049 for n = 4096; the rest are their
    // conjugates and r2c does not return them.
    auto* spectrum = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), x, spectrum, FFTW_MEASURE);
    std::vector<double> power_a(n / 2 + 1);
    std::vector<double> power_b(n / 2 + 1);
    for (auto _ : state) {
        for (std::vector<double>* power : {&power_a, &power_b}) {
            // The address tells which signal this pass loads: real parts for power_a, imaginary
            // parts for power_b. One plan and one buffer pair serve both.
            const bool first = power == &power_a;
            for (std::size_t k = 0; k < n; ++k) {
                x[k] = first ? input[k].real() : input[k].imag();
            }
            fftw_execute(plan);
            for (std::size_t k = 0; k <= n / 2; ++k) {
                (*power)[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
            }
        }
        benchmark::DoNotOptimize(power_b.data());
    }
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(x);
}
BENCHMARK(BM_FftwRealPair)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

// ---- Welch spectrum -----------------------------------------------------

// 32768 real samples, Blackman-Harris window of 2436 points, hop 1218,
// 4096-point transforms, averaged power in dB.
constexpr std::size_t kWelchSamples = 32768;
// The window length is not a power of two; 4096 is the next one above it, so 1660 points of each
// transform are zero padding.
constexpr std::size_t kWelchWindow = 2436;
constexpr std::size_t kWelchPoints = 4096;
// Half the window, so neighbouring segments overlap by 50 %.
constexpr std::size_t kWelchHop = 1218;

std::vector<double> welch_input() {
    const std::vector<std::complex<double>> x = fmana::bench::complex_noise(kWelchSamples);
    std::vector<double> real(kWelchSamples);
    for (std::size_t k = 0; k < kWelchSamples; ++k) {
        // The sine advances 0.3 rad per sample, which is about 30.5 kHz at 639375 Hz and lies
        // between bins 195 and 196 of 4096. The noise generator has a fixed seed, so both Welch
        // benchmarks get the same samples.
        real[k] = x[k].real() + std::sin(0.3 * static_cast<double>(k));
    }
    return real;
}

void BM_WelchSpectrum(benchmark::State& state) {
    auto engine = std::make_unique<fmana::Engine>();
    // The work area belongs to the engine's storage, so the engine must outlive this reference.
    fmana::SpectrumWork& work = fmana::spectrum_work(fmana::engine_storage(*engine).work);
    const std::vector<double> input = welch_input();
    fmana::AnalyzerRequest request;
    request.i_samples = input;
    request.real_input = 1.0;
    request.rate_hz = kLowRate_hz;
    // fft_points carries the window length 2436, not the transform length; the check after the
    // loop expects the result to have 4096 points.
    request.fft_points = static_cast<double>(kWelchWindow);
    request.first_sample = 1.0;
    request.last_sample = static_cast<double>(kWelchSamples);
    const char name[] = "blackmanharris ";
    auto frequency = std::make_unique<std::array<double, fmana::kHalfArray>>();
    auto level = std::make_unique<std::array<double, fmana::kHalfArray>>();
    fmana::AnalyzerOutcome outcome;
    for (auto _ : state) {
        outcome = fmana::analyze_spectrum(name, request, work.operation_analyzer, work, *frequency, *level);
        benchmark::DoNotOptimize(level->data());
    }
    // The peer has window, hop and transform length fixed in its code, so the ratio means
    // something only if the analyzer really arrived at the same 4096 points.
    if (outcome.error != fmana::AnalyzerError::none || outcome.figures.points != static_cast<double>(kWelchPoints)) {
        state.SkipWithError("not the 4096-point spectrum of a 2436-point window");
    }
}
BENCHMARK(BM_WelchSpectrum)->Unit(benchmark::kMicrosecond);

void BM_FftwWelchSpectrum(benchmark::State& state) {
    const std::vector<double> input = welch_input();
    std::vector<double> window(kWelchWindow);
    fmana::make_window(fmana::WindowType::blackmanharris, window);
    // Sum of the squared window values; dividing by it removes the window's effect on the noise
    // level.
    double energy = 0.0;
    for (const double w : window) {
        energy += w * w;
    }
    auto* x = static_cast<double*>(fftw_malloc(sizeof(double) * kWelchPoints));
    auto* spectrum = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (kWelchPoints / 2 + 1)));
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(kWelchPoints), x, spectrum, FFTW_MEASURE);
    std::vector<double> power(kWelchPoints / 2 + 1);
    // (32768 - 2436) / 1218 + 1 = 25 segments with integer division. The last one starts at 29232
    // and ends at 31668, so the final 1100 samples are not used.
    const std::size_t segments = (kWelchSamples - kWelchWindow) / kWelchHop + 1;
    for (auto _ : state) {
        // The array still holds the dB values of the previous iteration and must be cleared before
        // power is accumulated in it again.
        std::fill(power.begin(), power.end(), 0.0);
        for (std::size_t m = 0; m < segments; ++m) {
            const double* segment = input.data() + m * kWelchHop;
            for (std::size_t k = 0; k < kWelchWindow; ++k) {
                x[k] = segment[k] * window[k];
            }
            // Clears the 1660 points behind the window, where planning with FFTW_MEASURE may have
            // left values of its own.
            std::fill(x + kWelchWindow, x + kWelchPoints, 0.0);
            fftw_execute(plan);
            for (std::size_t k = 0; k < power.size(); ++k) {
                power[k] += spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
            }
        }
        // Averages over the segments and refers the power to 1 Hz, without doubling for the
        // negative frequencies. The unit-variance noise then lies near 1 / 639375, about -58.1 dB.
        const double scale = 1.0 / (energy * static_cast<double>(segments) * kLowRate_hz);
        for (double& p : power) {
            p = 10.0 * std::log10(p * scale);
        }
        benchmark::DoNotOptimize(power.data());
    }
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(x);
}
BENCHMARK(BM_FftwWelchSpectrum)->Unit(benchmark::kMicrosecond);

// ---- ratios -------------------------------------------------------------

// Keeps each benchmark's CPU time per iteration (µs) beside the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The base class prints the usual table first. Aggregates such as mean or median are left out;
    // with repetitions, each run overwrites the one before and the last one stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // The adjusted time is in the unit the benchmark was registered with, microseconds
                // for all of them here. The key includes the argument, as in "BM_FftComplex/4096".
                cpu_us_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
    }

    void print_ratio(const std::string& ours, const std::string& peer) const {
        const auto a = cpu_us_.find(ours);
        const auto b = cpu_us_.find(peer);
        // A benchmark left out by a filter has no entry, and then no line is printed. The negated
        // comparison rejects a zero divisor and NaN as well.
        if (a == cpu_us_.end() || b == cpu_us_.end() || !(b->second > 0.0)) {
            return;
        }
        // The first time is divided by the second: 50 µs against 100 µs prints 0.50.
        std::printf("%-28s %10.1f  %-30s %10.1f  ratio %.2f\n", ours.c_str(), a->second, peer.c_str(), b->second,
                    a->second / b->second);
    }

private:
    std::map<std::string, double> cpu_us_;
};

}  // namespace

// The program has its own main() because the ratios need the reporter after the run. Initialize()
// must come first, since it takes the benchmark flags out of the command line.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nfmana against its peer (CPU time, same unit; below 1 means fmana is faster), target %s\n",
                std::string(fmana::cpu_target_name(fmana::best_cpu_target())).c_str());
    // The strings must spell the registered Arg values exactly, as they become part of the lookup
    // names.
    for (const char* rate : {"639375", "1278750"}) {
        reporter.print_ratio(std::string("BM_Demodulate/") + rate, std::string("BM_LiquidDemodulate/") + rate);
    }
    for (const char* n : {"4096", "32768"}) {
        reporter.print_ratio(std::string("BM_FftComplex/") + n, std::string("BM_FftwComplex/") + n);
        reporter.print_ratio(std::string("BM_FftRealPair/") + n, std::string("BM_FftwRealPair/") + n);
    }
    // Registered without an argument, so these names have no suffix.
    reporter.print_ratio("BM_WelchSpectrum", "BM_FftwWelchSpectrum");
    benchmark::Shutdown();
    return 0;
}
