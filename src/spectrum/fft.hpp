// In-place radix-2 forward FFT, X[k] = sum_j x[j] exp(-2 pi i j k / n),
// unnormalised.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <span>

namespace fmana {

/// Largest transform length served from the twiddle table.
inline constexpr std::size_t kFftTableSize = 32768;
/// Largest transform order accepted at all (2^20 points).
inline constexpr int kMaxFftOrder = 20;

/// Twiddle factors exp(-i pi j / h), j = 0 .. h-1, for every half-span
/// h = 1, 2, 4 .. kFftTableSize/2, stored stage after stage so each stage
/// reads its factors contiguously. Computed once with cos/sin.
class FftTwiddles {
public:
    FftTwiddles();

    /// The h factors of the stage with half-span h (h a power of two <= kFftTableSize/2).
    [[nodiscard]] std::span<const std::complex<double>> stage(std::size_t half_span) const {
        return {table_.data() + (half_span - 1), half_span};
    }

private:
    std::array<std::complex<double>, kFftTableSize - 1> table_{};
};

/// Forward transform of x (n = x.size() points) with the twiddle factors
/// advanced by the recurrence w <- w * (cos(pi/h) - i sin(pi/h)). A length
/// that is not a power of two, or above 2^20, leaves x untouched.
void fft_radix2(std::span<std::complex<double>> x);

/// The same transform with the factors taken from the table (equal to the
/// recurrence to rounding), two stages per pass over the data; stages beyond
/// the table use the recurrence.
void fft_radix2(std::span<std::complex<double>> x, const FftTwiddles& twiddles);

/// True when n is 1, 2, 4, ... up to 2^20.
[[nodiscard]] bool fft_length_supported(std::size_t n);

}  // namespace fmana
