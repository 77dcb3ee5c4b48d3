// SPDX-License-Identifier: Apache-2.0
// The tone kernels on a 32768-point spectrum: 96 kHz audio, a 1 kHz tone
// with harmonics 2 to 5 falling 15 dB each in white noise, Blackman-Harris at RBW 10 Hz.
#include "audio/crosstalk.hpp"
#include "audio/single_tone.hpp"
#include "audio/tone_measure.hpp"
#include "spectrum/spectrum_analyzer.hpp"
#include "tones/tone_detection.hpp"
#include "tones/tone_search.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Times the tone kernels on one shared spectrum, which bench_spectrum() builds on its first call
// and keeps until the process ends. Each benchmark takes the reference before its timed loop, so
// neither the signal synthesis nor the spectrum analysis is measured. The kernels read the arrays
// through view() and get the analyzer's own figures, directly or through measure_settings().
// Search, measurement and single-tone analysis check their last result after the loop, the
// spectrum size first and then the tones found, so a wrong result ends as an error and not as a
// time.
constexpr double kRate_hz = 96000.0;  // at the smallest RBW, 10 Hz, this rate gives 32768 points
constexpr std::size_t kSamples = 65536;

// The vectors keep the full capacity kHalfArray that the analyzer's output spans require; only the
// first `points` entries belong to the spectrum.
struct BenchSpectrum {
    std::vector<double> frequency_hz = std::vector<double>(fmana::kHalfArray);
    std::vector<double> level_db = std::vector<double>(fmana::kHalfArray);
    fmana::AnalyzerFigures figures;
    std::size_t points = 0;

    // The spans point into this object's vectors, so they hold only while it lives. `points` must
    // not exceed kHalfArray, the precondition of first().
    [[nodiscard]] fmana::DbSpectrum view() const {
        return {std::span(frequency_hz).first(points), std::span(level_db).first(points)};
    }
};

const BenchSpectrum& bench_spectrum() {
    // A function-local static is initialised once, even with several threads, and the large work
    // buffers below are freed when the lambda returns.
    static const BenchSpectrum spectrum = [] {
        std::vector<double> x(kSamples);
        std::mt19937_64 random(2024);  // fixed seed: the same spectrum every run
        std::normal_distribution<double> noise(0.0, 1e-3);
        for (std::size_t n = 0; n < kSamples; ++n) {
            const double t = static_cast<double>(n) / kRate_hz;
            double v = noise(random);
            for (int h = 1; h <= 5; ++h) {
                // Amplitudes are 1, 0.178, 0.0316, 0.0056 and 0.001 for h = 1 to 5: the fifth is
                // 15 * 4 = 60 dB below the first.
                v += std::pow(10.0, -15.0 * (h - 1) / 20.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * h * t);
            }
            x[n] = v;
        }
        auto buffers = std::make_unique<fmana::AnalyzerBuffers>();
        auto work = std::make_unique<fmana::SpectrumWork>();
        std::array<char, 20> name{};
        // The name field is filled with blanks and has no terminating zero, so the copy takes
        // exactly the 14 letters and leaves six blanks.
        name.fill(' ');
        std::memcpy(name.data(), "blackmanharris", 14);
        fmana::AnalyzerRequest request;
        request.i_samples = x;
        request.q_samples = x;
        request.real_input = 1.0;
        request.rate_hz = kRate_hz;
        request.rbw_hz = 10.0;
        // The range is given as 1 to 65536 for 65536 samples, so it counts from one and includes
        // the last sample.
        request.first_sample = 1.0;
        request.last_sample = static_cast<double>(kSamples);
        BenchSpectrum s;
        const fmana::AnalyzerOutcome outcome =
            fmana::analyze_spectrum(name, request, *buffers, *work,
                                    std::span<double, fmana::kHalfArray>(s.frequency_hz.data(), fmana::kHalfArray),
                                    std::span<double, fmana::kHalfArray>(s.level_db.data(), fmana::kHalfArray));
        s.figures = outcome.figures;
        s.points = static_cast<std::size_t>(outcome.figures.points);
        return s;
    }();
    return spectrum;
}

// Only the two figures that depend on the spectrum are replaced; the other settings keep their
// defaults.
fmana::ToneMeasureSettings measure_settings(const BenchSpectrum& s) {
    fmana::ToneMeasureSettings m;
    m.noise_bw_hz = s.figures.noise_bw_hz;
    m.bin_width_hz = s.figures.bin_width_hz;
    return m;
}

// Callers write full_size() first in an && condition: when the size is wrong, their own check is
// not evaluated and this message stays the reported one.
bool full_size(benchmark::State& state, const BenchSpectrum& s) {
    if (s.points != fmana::kMaxSpectrumPoints) {
        state.SkipWithError("the bench spectrum does not have 32768 points");
        return false;
    }
    return true;
}

void BM_SearchTones(benchmark::State& state) {
    const BenchSpectrum& s = bench_spectrum();
    auto work = std::make_unique<fmana::ToneSearchWork>();
    std::size_t found = 0;
    for (auto _ : state) {
        // The work area is allocated once outside the loop and reused. The 200 to 20000 Hz range
        // holds all five tones, 1 to 5 kHz.
        const fmana::ToneSearchResult r = fmana::search_tones(s.view(), s.figures.rbw_hz, 200.0, 20000.0, {}, *work);
        found = r.count;
        benchmark::DoNotOptimize(found);
    }
    if (full_size(state, s) && found != 5) {
        state.SkipWithError(("the search found " + std::to_string(found) + " tones, not the five").c_str());
    }
}
BENCHMARK(BM_SearchTones)->Unit(benchmark::kMicrosecond);

// One tone, then the five tones at once.
void BM_MeasureTones(benchmark::State& state) {
    const BenchSpectrum& s = bench_spectrum();
    const std::array<double, 5> tones = {1000.0, 2000.0, 3000.0, 4000.0, 5000.0};
    // The benchmark argument is the length of the list prefix: 1 measures 1 kHz alone, 5 the whole
    // array, so it must not exceed 5.
    const auto count = static_cast<std::size_t>(state.range(0));
    fmana::ToneMeasurement m;
    for (auto _ : state) {
        m = fmana::measure_tones(s.view(), std::span(tones).first(count), measure_settings(s));
        benchmark::DoNotOptimize(m);
    }
    if (full_size(state, s) && m.tones_found != count) {
        state.SkipWithError("tones not found");
    }
}
BENCHMARK(BM_MeasureTones)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

// The full single-tone analysis with its own tone search (empty list).
void BM_SingleTone(benchmark::State& state) {
    const BenchSpectrum& s = bench_spectrum();
    auto work = std::make_unique<fmana::ToneSearchWork>();
    fmana::SingleToneSettings settings;
    settings.rbw_hz = s.figures.rbw_hz;
    settings.measure = measure_settings(s);
    fmana::SingleToneResult r;
    for (auto _ : state) {
        r = fmana::measure_single_tone(s.view(), {}, {}, settings, *work);
        benchmark::DoNotOptimize(r);
    }
    // Four harmonics are the 2nd to the 5th, 2 to 5 kHz; the fundamental is not counted. The count
    // is held as a double.
    if (full_size(state, s) && r.lists.harmonic_count != 4.0) {
        state.SkipWithError("harmonics not found");
    }
}
BENCHMARK(BM_SingleTone)->Unit(benchmark::kMicrosecond);

void BM_DetectSpectrumTones(benchmark::State& state) {
    const BenchSpectrum& s = bench_spectrum();
    auto work = std::make_unique<fmana::ToneSearchWork>();
    for (auto _ : state) {
        const fmana::ToneDetection d = fmana::detect_spectrum_tones(s.view(), s.figures.rbw_hz, s.figures.bin_width_hz,
                                                                    200.0, 20000.0, {}, false, 5.0, *work);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_DetectSpectrumTones)->Unit(benchmark::kMicrosecond);

// Both channels with the same spectrum: the lookup of 50 test tones dominates.
void BM_Crosstalk(benchmark::State& state) {
    const BenchSpectrum& s = bench_spectrum();
    std::array<double, 50> frequency_hz{};
    std::array<double, 50> level_db{};
    for (std::size_t k = 0; k < 50; ++k) {
        // Test tones run from 300 Hz to 15 kHz in 300 Hz steps; of the five tones in the spectrum
        // only 3 kHz (k = 9) falls on this grid.
        frequency_hz[k] = 300.0 * static_cast<double>(k + 1);
    }
    const fmana::ChannelTones left{frequency_hz, level_db, 50.0};
    for (auto _ : state) {
        const fmana::CrosstalkResult x =
            fmana::analyze_crosstalk(s.view().frequency_hz, s.view().level_db, s.view().level_db, left, {}, 20.0, 5.0);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_Crosstalk)->Unit(benchmark::kMicrosecond);

}  // namespace
