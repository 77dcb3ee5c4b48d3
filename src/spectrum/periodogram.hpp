// SPDX-License-Identifier: Apache-2.0
// Windowed periodogram of one data segment.
#pragma once

#include "spectrum/fft.hpp"

#include <complex>
#include <cstddef>
#include <span>

namespace fmana {

/// Sum of |x[k]|^2 over x, in index order.
[[nodiscard]] double complex_energy(std::span<const std::complex<double>> x);

/// One segment of samples to transform.
struct PeriodogramSegment {
    std::span<const double> i_samples;  // segment of the I (or real) samples
    std::span<const double> q_samples;  // the same segment of Q; unused for real input
    bool real_input = false;
    double q_sign = 1.0;  // +1: I + jQ, -1: I - jQ
};

/// power[k] = |FFT_nfft(x * window)[k]|^2 / window_energy for k < nfft, with
/// x the segment (window.size() samples, zero-padded to nfft). work is the
/// transform buffer (at least nfft values; its first nfft are overwritten);
/// nfft must be a power of two no larger than work.size() and power.size()
/// (otherwise nothing is written).
void windowed_periodogram(const PeriodogramSegment& segment, std::span<const double> window, double window_energy,
                          std::size_t nfft, FftPlan& plan, std::span<std::complex<double>> work,
                          std::span<double> power);

}  // namespace fmana
