// SPDX-License-Identifier: Apache-2.0
// In-place radix-2 forward FFT, X[k] = sum_j x[j] exp(-2 pi i j k / n),
// unnormalised.
#pragma once

#include "dsp/cpu_target.hpp"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

/// Largest transform length served from the plan's tables.
inline constexpr std::size_t kFftTableSize = 32768;
/// Largest transform order accepted at all (2^20 points).
inline constexpr int kMaxFftOrder = 20;

/// Tables and work arrays of the fast transform, made once: the twiddle
/// factors exp(-i pi j / h), j < h, of every half-span h = 1 .. 16384 (stage
/// after stage, real and imaginary parts apart so each stage reads them
/// contiguously), the bit-reversal permutation of 32768 points, and the
/// split real/imaginary copy of the data the stages work on.
class FftPlan {
public:
    FftPlan();

    /// Forward transform of x (a power of two up to 2^20 points; other
    /// lengths leave x untouched). Lengths up to kFftTableSize run on the
    /// tables; longer ones continue their last stages by the recurrence.
    void transform(std::span<std::complex<double>> x);
    /// The same on the kernel built for target (which the processor must
    /// support); every target gives the same values.
    void transform(std::span<std::complex<double>> x, CpuTarget target);

private:
    std::array<double, kFftTableSize - 1> twiddle_re_{};
    std::array<double, kFftTableSize - 1> twiddle_im_{};
    std::array<std::uint16_t, kFftTableSize> reversed_{};
    std::array<double, kFftTableSize> re_{};
    std::array<double, kFftTableSize> im_{};
};

/// Forward transform of x (n = x.size() points) with the twiddle factors
/// advanced by the recurrence w <- w * (cos(pi/h) - i sin(pi/h)). A length
/// that is not a power of two, or above 2^20, leaves x untouched.
void fft_radix2(std::span<std::complex<double>> x);

/// The same transform on the plan's tables (equal to the recurrence to
/// rounding), two stages per pass over split real and imaginary arrays.
void fft_radix2(std::span<std::complex<double>> x, FftPlan& plan);

/// True when n is 1, 2, 4, ... up to 2^20.
[[nodiscard]] bool fft_length_supported(std::size_t n);

}  // namespace fmana
