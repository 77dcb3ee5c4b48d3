// SPDX-License-Identifier: Apache-2.0
// Recovery of the suppressed 57 kHz RDS carrier (IEC 62106, 1.4: the data
// are double-sideband amplitude modulation of a suppressed carrier, so the
// carrier is known only up to the data's sign). The carrier is estimated
// from the complex baseband that mixing with a provisional carrier gives:
// squaring it removes the data's sign, and what is left rotates at twice the
// residual frequency, from twice the residual phase.
#pragma once

#include <cstddef>
#include <span>

namespace fmana {

struct CarrierEstimate {
    double offset_hz = 0.0;  ///< carrier frequency minus 57000 Hz
    double phase_rad = 0.0;  ///< mixing phase cos(2π(57000 + offset)·s/rate + phase) at sample s (from 0), modulo π
};

/// Residual carrier of a complex baseband i + jq at 10656.25 Hz: its
/// frequency in radians per baseband sample (searched within ±15 Hz) and its
/// phase at sample 0 (modulo π, in (-π/2, π/2]). The squared baseband is a
/// tone at twice the residual frequency from twice its phase: the frequency
/// is where that tone's amplitude spectrum peaks, the phase the tone's angle
/// (the circular mean of the doubled, de-rotated phase) halved. Both are 0
/// when there are fewer than 32 samples or all are zero; at most 32768
/// samples are used.
struct ResidualCarrier {
    double omega_rad = 0.0;
    double phase_rad = 0.0;
};
[[nodiscard]] ResidualCarrier rds_residual_carrier(std::span<const double> i, std::span<const double> q);

}  // namespace fmana
