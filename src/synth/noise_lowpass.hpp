// SPDX-License-Identifier: Apache-2.0
// Band limit of the generator's audio noise: an 8th-order Butterworth
// low-pass as four biquads, each the bilinear transform (prewarped at the
// cut-off) of one pole pair, Q_k = 1 / (2 sin((2k+1)π/16)), k = 0..3.
#pragma once

#include <array>
#include <span>

namespace fmana::synth::detail {

class NoiseLowPass {
public:
    /// cutoff_hz must lie in (0, rate_hz/2).
    NoiseLowPass(double cutoff_hz, double rate_hz);
    void reset() noexcept;
    /// Filters in place.
    void process(std::span<double> samples) noexcept;
    /// Σ h[n]², the power gain for white noise.
    [[nodiscard]] double noise_power_gain() const;

private:
    struct Section {
        double b0, b1, b2, a1, a2;
        double s1 = 0.0, s2 = 0.0;  // transposed direct form II state
    };
    std::array<Section, 4> sections_{};
};

}  // namespace fmana::synth::detail
