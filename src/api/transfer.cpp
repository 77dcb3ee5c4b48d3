// SPDX-License-Identifier: Apache-2.0
#include "api/transfer.hpp"

#include "engine/array_modes.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {
namespace {

// Copies signals and spectra out of the engine's main array, either into the input buffer for the
// next operation (the load functions) or into blocks of the caller's record (the publish
// functions). A signal runs through the main array as one sequence, while a spectrum has its
// frequencies in the first half and its levels in the second. Partial copies take their length
// from array_places with a capacity, but load_signal, load_spectrum and publish_signal pass on the
// engine's count as it is.
constexpr double kSingleRate_hz = 639375.0;  // the rate whose block holds the spectrum points only

}  // namespace

SpectrumView spectrum_in(const EngineResult& result) {
    // The spans point into result, so they show this spectrum only until the next operation
    // rewrites the main array; load_spectrum copies them out at once.
    const std::size_t points = array_places(result.count, kHalfArray);
    return {result.main.first_half().first(points), result.main.second_half().first(points), result.rate_hz};
}

void load_signal(EngineInput& input, const EngineResult& result) {
    input.count = result.count;
    std::copy_n(result.main.values, array_places(result.count, kMaxInputSamples), input.first);
    input.rate_hz = result.rate_hz;
    input.array_mode = kArrayModeOneSignal;
}

void load_spectrum(EngineInput& input, const EngineResult& result, double rate_hz) {
    const SpectrumView spectrum = spectrum_in(result);
    input.count = result.count;
    std::copy(spectrum.frequency_hz.begin(), spectrum.frequency_hz.end(), input.first);
    std::copy(spectrum.level_db.begin(), spectrum.level_db.end(), input.second);
    input.rate_hz = rate_hz;
    input.array_mode = kArrayModeTwoArrays;
}

double fft_points_for(double n) {
    // For 5000 samples log2 is about 12.3, which gives 12 and so 4096 points; 100000 gives 65536,
    // which the next line lowers to 32768. Zero gives 0, since log2 is then minus infinity.
    const double points = std::exp2(std::floor(std::log2(n)));
    return std::min(points, static_cast<double>(kHalfArray));
}

// The figures travel in the parameters because audio_operation reads them there to refill the
// summary of its own result.
void take_spectrum_figures(ParamFields& working, const SpectrumSummary& summary) {
    working.delta_freq = summary.bin_width_hz;
    working.lastResBw_hz = summary.rbw_hz;
    working.lastNoiseBw_hz = summary.noise_bw_hz;
}

void publish_signal(SignalBlock& block, const EngineResult& result) {
    // The engine's main array (both halves), split point, rate and count
    // have the layout of a signal block; the first half then moves from the
    // time array into the sample array and the time axis is written.
    std::copy(result.main.first_half().begin(), result.main.first_half().end(), block.time);
    std::copy(result.main.second_half().begin(), result.main.second_half().end(), block.samples);
    block.engineValue = result.split_point;
    block.rate = result.rate_hz;
    block.count = result.count;
    const std::size_t n = array_places(result.count, kHalfArray);
    for (std::size_t k = 0; k < n; ++k) {
        // Has to precede the next line, which overwrites the sample still held in time[k].
        block.samples[k] = block.time[k];
        block.time[k] = static_cast<double>(k + 1) / result.rate_hz;
    }
}

void publish_upper_half_spectrum(SpectrumBlock& block, const EngineResult& result) {
    // With 4096 points half is 2048 and the copy starts at index 2048; with 5 points it is 2, so
    // indices 2 and 3 are copied. The limit of kHalfArray / 2 keeps offset plus length inside one
    // half.
    const std::size_t half = array_places(std::floor(result.summary.points / 2.0), kHalfArray / 2);
    block.valid = 1.0;
    block.rate = result.rate_hz;
    block.points = static_cast<double>(half);
    std::copy_n(result.main.first_half().begin() + static_cast<std::ptrdiff_t>(half), half, block.frequency);
    std::copy_n(result.main.second_half().begin() + static_cast<std::ptrdiff_t>(half), half, block.level);
    block.summary = result.summary;
}

void publish_two_sided_spectrum(SpectrumBlock& block, const EngineResult& result, double capture_rate_hz) {
    // An exact comparison: only this very rate takes the compact form below, which leaves
    // block.engineValue and the entries past n as they were.
    if (capture_rate_hz != kSingleRate_hz) {
        publish_whole_spectrum(block, result);
        return;
    }
    const double points = std::ceil(result.summary.points);
    const std::size_t n = array_places(points, kHalfArray);
    block.valid = 1.0;
    block.points = points;
    block.rate = result.rate_hz;
    std::copy_n(result.main.first_half().begin(), n, block.frequency);
    std::copy_n(result.main.second_half().begin(), n, block.level);
    block.summary = result.summary;
}

void publish_whole_spectrum(SpectrumBlock& block, const EngineResult& result) {
    block.valid = 1.0;
    std::copy(result.main.first_half().begin(), result.main.first_half().end(), block.frequency);
    std::copy(result.main.second_half().begin(), result.main.second_half().end(), block.level);
    block.engineValue = result.split_point;
    block.rate = result.rate_hz;
    block.points = result.count;
    block.summary = result.summary;
}

}  // namespace fmana
