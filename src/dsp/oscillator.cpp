// SPDX-License-Identifier: Apache-2.0
#include "dsp/oscillator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace fmana {

// Tabulates the cosine and sine of 0 to 63 sample steps, then fills the output in blocks of 64,
// turning one anchor angle per block by that table. Each anchor is computed from its own sample
// index, so rounding errors do not build up from block to block.
void carrier_wave(double frequency_hz, double rate_hz, double phase_rad, std::span<double> cos_out,
                  std::span<double> sin_out) {
    constexpr std::size_t kAnchorEvery = 64;
    const double radians_per_second = 2.0 * std::numbers::pi * frequency_hz;
    std::array<double, kAnchorEvery> step_cos{};
    std::array<double, kAnchorEvery> step_sin{};
    for (std::size_t j = 0; j < kAnchorEvery; ++j) {
        const double angle = radians_per_second * (static_cast<double>(j) / rate_hz);
        step_cos[j] = std::cos(angle);
        step_sin[j] = std::sin(angle);
    }
    // With both spans given, the shorter one sets n, and samples past it in the longer one stay
    // unwritten.
    const bool with_sine = !sin_out.empty();
    const std::size_t n = with_sine ? std::min(cos_out.size(), sin_out.size()) : cos_out.size();
    for (std::size_t start = 0; start < n; start += kAnchorEvery) {
        // The phase enters only here, so one step table serves every block.
        const double anchor = radians_per_second * (static_cast<double>(start) / rate_hz) + phase_rad;
        const double c = std::cos(anchor);
        const double s = std::sin(anchor);
        // The last block may be short: n = 150 gives lengths 64, 64 and 22.
        const std::size_t length = std::min(kAnchorEvery, n - start);
        // cos(a + b) = cos a cos b - sin a sin b, sin(a + b) = sin a cos b + cos a sin b
        for (std::size_t j = 0; j < length; ++j) {
            cos_out[start + j] = c * step_cos[j] - s * step_sin[j];
        }
        if (with_sine) {
            for (std::size_t j = 0; j < length; ++j) {
                sin_out[start + j] = s * step_cos[j] + c * step_sin[j];
            }
        }
    }
}

}  // namespace fmana
