// SPDX-License-Identifier: Apache-2.0
// A sampled carrier: cos and sin of 2 pi f k / fs + phase for k = 0, 1, ...
#pragma once

#include <span>

namespace fmana {

/// cos_out[k] = cos(2 pi frequency_hz k / rate_hz + phase_rad), and the sine
/// likewise when sin_out is not empty (as many values as cos_out). Every 64th
/// angle is evaluated directly; the samples between are turned from it by
/// the angle-sum formula with a table of the steps, which agrees with direct
/// evaluation to a few units in the last place at a fraction of the cost.
void carrier_wave(double frequency_hz, double rate_hz, double phase_rad, std::span<double> cos_out,
                  std::span<double> sin_out);

}  // namespace fmana
