// SPDX-License-Identifier: Apache-2.0
// Low-pass FIR filters designed when a stream starts: a windowed sinc with a
// Kaiser window, the length and shape from Kaiser's formulas for the band
// edges and the stop-band attenuation asked for.
#pragma once

#include <cstddef>
#include <vector>

namespace fmana {

/// The odd length a Kaiser low-pass needs for the band edges and the
/// stop-band attenuation: Kaiser's estimate with 10 % added, as the estimate
/// falls a few dB short for short filters.
[[nodiscard]] std::size_t kaiser_taps(double rate_hz, double pass_hz, double stop_hz, double attenuation_db);

/// Taps of a linear-phase low-pass of the given length at rate_hz cut at
/// (pass_hz + stop_hz) / 2 with the Kaiser window for attenuation_db; gain at 0 Hz.
[[nodiscard]] std::vector<double> kaiser_lowpass_taps(double rate_hz, double pass_hz, double stop_hz,
                                                      double attenuation_db, std::size_t taps, double gain = 1.0);

/// Taps of a linear-phase low-pass at rate_hz passing 0..pass_hz and
/// attenuating from stop_hz on by attenuation_db; unit gain at 0 Hz times
/// gain. The length is kaiser_taps(), at most max_taps (odd): a shorter
/// filter has a wider transition.
[[nodiscard]] std::vector<double> kaiser_lowpass(double rate_hz, double pass_hz, double stop_hz, double attenuation_db,
                                                 std::size_t max_taps, double gain = 1.0);

}  // namespace fmana
