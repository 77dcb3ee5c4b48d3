// SPDX-License-Identifier: Apache-2.0
// What the entry points move between operations and into the caller's
// record: a signal or a spectrum that one operation left in the engine's main
// array becomes the input of the next, or is published into a signal or
// spectrum block of FmAnaRes.
//
// A spectrum in the main array is two-sided: N points (the engine's count),
// the most negative frequency first, frequencies in the first half of the
// main array and levels in dB in the second.
#pragma once

#include "common/array_places.hpp"
#include "engine/blocks.hpp"

#include <span>

namespace fmana {

/// The spectrum that the last spectrum operation left in result.
struct SpectrumView {
    std::span<const double> frequency_hz;
    std::span<const double> level_db;
    double rate_hz;  // of the analyzed samples
};

[[nodiscard]] SpectrumView spectrum_in(const EngineResult& result);

/// The signal in the main array becomes the input of the next operation, as
/// real samples: its count (at most 65536 values copied), rate, array mode 1.
void load_signal(EngineInput& input, const EngineResult& result);

/// The spectrum in the main array becomes the input of the next operation:
/// frequencies in the first array, levels in the second, count = points,
/// array mode 0, at rate_hz.
void load_spectrum(EngineInput& input, const EngineResult& result, double rate_hz);

/// The FFT length for a signal of n samples: the largest power of two not
/// above n, at most 32768.
[[nodiscard]] double fft_points_for(double n);

/// The spectrum figures that later operations read from the working
/// parameters: point spacing, resolution and noise bandwidths.
void take_spectrum_figures(ParamFields& working, const SpectrumSummary& summary);

/// The signal in the main array with its time axis: samples, rate and count
/// as the engine has them, time[k] = (k+1)/rate for k < count.
void publish_signal(SignalBlock& block, const EngineResult& result);

/// The upper half of the two-sided spectrum in the main array, from 0 Hz:
/// with m = floor(points/2), the points m+1..2m (counted from 1); valid = 1,
/// the engine's rate and the spectrum summary.
void publish_upper_half_spectrum(SpectrumBlock& block, const EngineResult& result);

/// The whole two-sided spectrum with its summary. For a capture at
/// 639375 Hz the block holds the spectrum's points alone (count rounded up);
/// at any other rate the whole main array with its split point, rate and
/// count, as the engine has them.
void publish_two_sided_spectrum(SpectrumBlock& block, const EngineResult& result, double capture_rate_hz);

/// The whole main array as the engine has it (both halves, split point, rate
/// and count) with the spectrum summary; valid = 1.
void publish_whole_spectrum(SpectrumBlock& block, const EngineResult& result);

}  // namespace fmana
