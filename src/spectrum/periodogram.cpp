// SPDX-License-Identifier: Apache-2.0
#include "spectrum/periodogram.hpp"

#include "dsp/cpu_target.hpp"

#include <algorithm>

namespace fmana {
namespace {

// power[k] = |x[k]|^2 / energy: the squared magnitude straight from the
// parts (a magnitude through hypot, squared again, differs from it only in
// the last bit and costs a library call per bin).
inline void power_of_bins_body(const std::complex<double>* x, std::size_t n, double energy, double* power) {
    const auto* parts = reinterpret_cast<const double*>(x);  // complex<double> is an array of two doubles
    for (std::size_t k = 0; k < n; ++k) {
        const double re = parts[2 * k];
        const double im = parts[2 * k + 1];
        // energy must be nonzero for the quotient to be meaningful.
        power[k] = (re * re + im * im) / energy;
    }
}

// The spectra of two real signals a and b from the transform Z of a + i b:
// A[k] = (Z[k] + conj Z[n-k]) / 2 and B[k] = (Z[k] - conj Z[n-k]) / 2i, so
// |A[k]|^2 = ((Zr[k] + Zr[n-k])^2 + (Zi[k] - Zi[n-k])^2) / 4 and
// |B[k]|^2 = ((Zi[k] + Zi[n-k])^2 + (Zr[k] - Zr[n-k])^2) / 4.
inline void split_pair_power_body(const std::complex<double>* z, std::size_t n, double energy, double* power_a,
                                  double* power_b) {
    const auto* parts = reinterpret_cast<const double*>(z);
    // Carries the 1/4 that comes from squaring the halves in the formulas above, so the sums below
    // are left undivided.
    const double scale = 0.25 / energy;
    for (std::size_t k = 0; k < n; ++k) {
        // For n = 8, k = 3 pairs with 5, while 0 and 4 pair with themselves.
        const std::size_t mirror = (n - k) & (n - 1);  // n - k, and 0 for k = 0 (n a power of two)
        const double re = parts[2 * k];
        const double im = parts[2 * k + 1];
        const double mirror_re = parts[2 * mirror];
        const double mirror_im = parts[2 * mirror + 1];
        // At k = 0 with Z = 3 + 4i the mirror is the same point, so a_re = 6, a_im = 0, b_re = 8
        // and b_im = 0. With energy 1 the powers are 9 and 16, the squares of the two parts.
        const double a_re = re + mirror_re;
        const double a_im = im - mirror_im;
        const double b_re = im + mirror_im;
        const double b_im = mirror_re - re;
        power_a[k] = (a_re * a_re + a_im * a_im) * scale;
        power_b[k] = (b_re * b_re + b_im * b_im) * scale;
    }
}

FMANA_DISPATCHED_KERNEL(void, power_of_bins, power_of_bins_body,
                        (const std::complex<double>* x, std::size_t n, double energy, double* power),
                        (x, n, energy, power))

FMANA_DISPATCHED_KERNEL(void, split_pair_power, split_pair_power_body,
                        (const std::complex<double>* z, std::size_t n, double energy, double* power_a, double* power_b),
                        (z, n, energy, power_a, power_b))

}  // namespace

double complex_energy(std::span<const std::complex<double>> x) {
    double sum = 0.0;
    for (const std::complex<double>& value : x) {
        sum += value.real() * value.real() + value.imag() * value.imag();
    }
    return sum;
}

void power_of_bins(CpuTarget target, std::span<const std::complex<double>> x, double energy, std::span<double> power) {
    // The shorter span sets the number of bins; power beyond it is left as it was.
    power_of_bins_variant(target, x.data(), std::min(x.size(), power.size()), energy, power.data());
}

void split_pair_power(CpuTarget target, std::span<const std::complex<double>> z, double energy,
                      std::span<double> power_a, std::span<double> power_b) {
    const std::size_t n = z.size();
    // The mirror index in the kernel is masked with n - 1, which is right only for a power of two.
    // Zero has its own test because it would pass the bit test.
    if (n == 0 || (n & (n - 1)) != 0 || power_a.size() < n || power_b.size() < n) {
        return;
    }
    split_pair_power_variant(target, z.data(), n, energy, power_a.data(), power_b.data());
}

void windowed_periodogram(const PeriodogramSegment& segment, std::span<const double> window, double window_energy,
                          std::size_t nfft, FftPlan& plan, std::span<std::complex<double>> work,
                          std::span<double> power) {
    // Has to come before work.first(nfft), which requires nfft to be within the buffer.
    if (!fft_length_supported(nfft) || nfft > work.size() || nfft > power.size()) {
        return;
    }
    const std::span<std::complex<double>> x = work.first(nfft);
    // The shortest of the three bounds the reads, so a window longer than nfft is cut off, not
    // folded in.
    const std::size_t length = std::min({window.size(), segment.i_samples.size(), nfft});
    std::size_t filled = 0;
    if (segment.real_input) {
        for (std::size_t k = 0; k < length; ++k) {
            x[k] = {segment.i_samples[k] * window[k], 0.0};
        }
        filled = length;
    } else {
        // Complex input also stops at the end of Q. If Q is empty, nothing is filled and the
        // transform runs on zeros.
        filled = std::min(length, segment.q_samples.size());
        for (std::size_t k = 0; k < filled; ++k) {
            // A q_sign of -1 conjugates the samples, which mirrors the spectrum: the power of bin
            // k moves to bin nfft - k.
            x[k] = {segment.i_samples[k] * window[k], segment.q_sign * segment.q_samples[k] * window[k]};
        }
    }
    // work still holds values from earlier use, so the tail must be cleared. With 1000 samples and
    // nfft = 1024 the last 24 points become zero.
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(filled), x.end(), std::complex<double>{});

    plan.transform(x);
    // x now holds the spectrum in place of the samples. It spans exactly nfft values, which also
    // limits how much of power is written.
    power_of_bins(best_cpu_target(), x, window_energy, power);
}

void windowed_periodogram_pair(std::span<const double> first, std::span<const double> second,
                               std::span<const double> window, double window_energy, std::size_t nfft, FftPlan& plan,
                               std::span<std::complex<double>> work, std::span<double> power_first,
                               std::span<double> power_second) {
    if (!fft_length_supported(nfft) || nfft > work.size() || nfft > power_first.size() || nfft > power_second.size()) {
        return;
    }
    const std::span<std::complex<double>> z = work.first(nfft);
    // Both signals are cut to the shorter one, so that every point of z has a real and an
    // imaginary part from the same index.
    const std::size_t length = std::min({window.size(), first.size(), second.size(), nfft});
    for (std::size_t k = 0; k < length; ++k) {
        // first travels as the real part and second as the imaginary part; this order decides
        // which output receives which spectrum in split_pair_power().
        z[k] = {first[k] * window[k], second[k] * window[k]};
    }
    std::fill(z.begin() + static_cast<std::ptrdiff_t>(length), z.end(), std::complex<double>{});

    plan.transform(z);
    // One window_energy scales both results, which fits because both segments were weighted with
    // the same window.
    split_pair_power(best_cpu_target(), z, window_energy, power_first, power_second);
}

}  // namespace fmana
