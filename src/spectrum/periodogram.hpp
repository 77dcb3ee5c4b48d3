// SPDX-License-Identifier: Apache-2.0
// Windowed periodogram of one data segment.
#pragma once

#include "dsp/cpu_target.hpp"
#include "dsp/fft.hpp"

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

/// Two real segments of equal length (window.size() samples each) at the
/// cost of one complex transform: the same figures as windowed_periodogram()
/// of each, to rounding (the two spectra are separated from the transform of
/// first + i second by its conjugate symmetry).
void windowed_periodogram_pair(std::span<const double> first, std::span<const double> second,
                               std::span<const double> window, double window_energy, std::size_t nfft, FftPlan& plan,
                               std::span<std::complex<double>> work, std::span<double> power_first,
                               std::span<double> power_second);

/// power[k] = |x[k]|^2 / energy for every k of x (and power), on the kernel
/// built for target; every target gives the same values.
void power_of_bins(CpuTarget target, std::span<const std::complex<double>> x, double energy, std::span<double> power);

/// The power spectra |A[k]|^2 / energy and |B[k]|^2 / energy of two real
/// signals a and b, from the transform z of a + i b (a power of two of
/// points; power_a and power_b hold at least as many), on the kernel built
/// for target; every target gives the same values.
void split_pair_power(CpuTarget target, std::span<const std::complex<double>> z, double energy,
                      std::span<double> power_a, std::span<double> power_b);

}  // namespace fmana
