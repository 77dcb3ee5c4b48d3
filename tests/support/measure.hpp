// SPDX-License-Identifier: Apache-2.0
// Independent measurements for tests: correlation against a sine of known
// frequency, and the instantaneous frequency of I/Q samples.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

namespace fmana::test {

struct SineFit {
    double amplitude;
    double phase_rad;  // x ≈ amplitude · sin(2π f n/fs + phase)
};

/// Correlation with sin and cos; exact for a whole number of cycles in x.
inline SineFit fit_sine(std::span<const double> x, double rate_hz, double frequency_hz) {
    double s = 0.0;
    double c = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double cycles = frequency_hz * static_cast<double>(n) / rate_hz;
        const double arg = 2.0 * std::numbers::pi * (cycles - std::floor(cycles));
        s += x[n] * std::sin(arg);
        c += x[n] * std::cos(arg);
    }
    const double scale = 2.0 / static_cast<double>(x.size());
    return {scale * std::hypot(s, c), std::atan2(c, s)};
}

/// arg(x[n]·conj(x[n-1])) · fs/2π for n >= 1 (element n-1 of the result).
inline std::vector<double> instantaneous_frequency(std::span<const std::complex<double>> iq, double rate_hz) {
    std::vector<double> f;
    for (std::size_t n = 1; n < iq.size(); ++n) {
        f.push_back(std::arg(iq[n] * std::conj(iq[n - 1])) * rate_hz / (2.0 * std::numbers::pi));
    }
    return f;
}

/// Difference of two angles wrapped into [-π, π].
inline double angle_difference(double a, double b) {
    return std::remainder(a - b, 2.0 * std::numbers::pi);
}

}  // namespace fmana::test
