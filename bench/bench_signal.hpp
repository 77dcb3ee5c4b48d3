// SPDX-License-Identifier: Apache-2.0
// The benchmark input: 65536 I/Q samples of a carrier 10 kHz off centre,
// frequency-modulated by a 1 kHz tone at 75 kHz peak deviation; and
// reproducible complex noise for the transforms.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace fmana::bench {

inline constexpr std::size_t kBlockSamples = 65536;

struct IqBlock {
    std::vector<double> i;
    std::vector<double> q;
};

inline IqBlock fm_test_block(double rate_hz) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    IqBlock block{std::vector<double>(kBlockSamples), std::vector<double>(kBlockSamples)};
    double phase = 0.0;
    for (std::size_t n = 0; n < kBlockSamples; ++n) {
        const double t = static_cast<double>(n) / rate_hz;
        const double frequency_hz = 10000.0 + 75000.0 * std::sin(kTwoPi * 1000.0 * t);
        phase = std::remainder(phase + kTwoPi * frequency_hz / rate_hz, kTwoPi);
        block.i[n] = std::cos(phase);
        block.q[n] = std::sin(phase);
    }
    return block;
}

/// n complex samples of white Gaussian noise, unit variance in I and in Q, the same on every run.
inline std::vector<std::complex<double>> complex_noise(std::size_t n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> normal;
    std::vector<std::complex<double>> x(n);
    for (auto& value : x) {
        value = {normal(rng), normal(rng)};
    }
    return x;
}

}  // namespace fmana::bench
