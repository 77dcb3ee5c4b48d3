// SPDX-License-Identifier: Apache-2.0
#include "spectrum/periodogram.hpp"

#include "common/numeric.hpp"

#include <algorithm>

namespace fmana {

double complex_energy(std::span<const std::complex<double>> x) {
    double sum = 0.0;
    for (const std::complex<double>& value : x) {
        sum += value.real() * value.real() + value.imag() * value.imag();
    }
    return sum;
}

void windowed_periodogram(const PeriodogramSegment& segment, std::span<const double> window, double window_energy,
                          std::size_t nfft, FftPlan& plan, std::span<std::complex<double>> work,
                          std::span<double> power) {
    if (!fft_length_supported(nfft) || nfft > work.size() || nfft > power.size()) {
        return;
    }
    const std::span<std::complex<double>> x = work.first(nfft);
    std::fill(x.begin(), x.end(), std::complex<double>{});

    const std::size_t length = std::min({window.size(), segment.i_samples.size(), nfft});
    if (segment.real_input) {
        for (std::size_t k = 0; k < length; ++k) {
            x[k] = {segment.i_samples[k] * window[k], 0.0};
        }
    } else {
        const std::size_t complex_length = std::min(length, segment.q_samples.size());
        for (std::size_t k = 0; k < complex_length; ++k) {
            x[k] = {segment.i_samples[k] * window[k], segment.q_sign * segment.q_samples[k] * window[k]};
        }
    }

    fft_radix2(x, plan);

    for (std::size_t k = 0; k < nfft; ++k) {
        const double magnitude = hypot(x[k].real(), x[k].imag());
        power[k] = magnitude * magnitude / window_energy;
    }
}

}  // namespace fmana
