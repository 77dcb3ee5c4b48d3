// SPDX-License-Identifier: Apache-2.0
// The benchmark input: 65536 I/Q samples of a carrier 10 kHz off centre,
// frequency-modulated by a 1 kHz tone at 75 kHz peak deviation.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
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

}  // namespace fmana::bench
