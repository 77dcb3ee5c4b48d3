// SPDX-License-Identifier: Apache-2.0
#include "noise_lowpass.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fmana::synth::detail {

// Designs and runs a low-pass of four cascaded biquads whose state carries over between process
// calls until reset clears it. The constructor derives the coefficients from the ratio of cut-off
// to rate, and noise_power_gain measures the impulse response energy so that a caller can restore
// the noise level.
NoiseLowPass::NoiseLowPass(double cutoff_hz, double rate_hz) {
    const double w0 = 2.0 * std::numbers::pi * cutoff_hz / rate_hz;
    for (int k = 0; k < 4; ++k) {
        // Runs from about 2.56 at k = 0 down to 0.51 at k = 3.
        const double q = 1.0 / (2.0 * std::sin((2 * k + 1) * std::numbers::pi / 16.0));
        // Bilinear low-pass biquad with the analogue prototype 1/(s² + s/Q + 1) at w0.
        const double alpha = std::sin(w0) / (2.0 * q);
        const double cosw = std::cos(w0);
        const double a0 = 1.0 + alpha;
        Section& s = sections_[static_cast<std::size_t>(k)];
        s.b0 = (1.0 - cosw) / 2.0 / a0;
        s.b1 = (1.0 - cosw) / a0;
        s.b2 = s.b0;
        s.a1 = -2.0 * cosw / a0;
        s.a2 = (1.0 - alpha) / a0;
    }
}

void NoiseLowPass::reset() noexcept {
    for (Section& s : sections_) {
        s.s1 = 0.0;
        s.s2 = 0.0;
    }
}

void NoiseLowPass::process(std::span<double> samples) noexcept {
    for (double& x : samples) {
        double v = x;
        for (Section& s : sections_) {
            const double y = s.b0 * v + s.s1;
            // Uses the old s2, so s2 must be updated after this line.
            s.s1 = s.b1 * v - s.a1 * y + s.s2;
            s.s2 = s.b2 * v - s.a2 * y;
            v = y;
        }
        x = v;
    }
}

double NoiseLowPass::noise_power_gain() const {
    // The impulse response of a copy, summed until its tail carries less than
    // 1e-15 of the energy (checked over blocks of 4096 samples).
    NoiseLowPass copy = *this;
    copy.reset();
    std::vector<double> block(4096, 0.0);
    block[0] = 1.0;
    double energy = 0.0;
    for (int round = 0; round < 4096; ++round) {
        copy.process(block);
        double block_energy = 0.0;
        for (double v : block) {
            block_energy += v * v;
        }
        energy += block_energy;
        if (round > 0 && block_energy < 1e-15 * energy) {
            break;
        }
        // process has replaced the block with its output; without clearing, that output would be
        // fed back in as new input.
        std::fill(block.begin(), block.end(), 0.0);
    }
    return energy;
}

}  // namespace fmana::synth::detail
