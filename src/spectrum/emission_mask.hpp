// SPDX-License-Identifier: Apache-2.0
// Spectrum emission mask of an FM broadcast transmitter: a piecewise-constant
// limit line centred on the carrier (0 Hz), relative to the reference level
// 10*log10(A^2/4) of a carrier of amplitude A.
#pragma once

#include <array>
#include <cstddef>

namespace fmana {

inline constexpr std::size_t kMaskCapacity = 800;

struct EmissionMask {
    std::array<double, kMaskCapacity> frequency_hz{};  // first count entries used, rest 0
    std::array<double, kMaskCapacity> level_db{};
    std::size_t count = 0;  // 300, 350 or 400
};

/// Limit line from start_hz to stop_hz (the first and last frequencies of the
/// spectrum, widened to at least -260 kHz .. +260 kHz) for amplitude A:
/// ref up to +-120 kHz, ref-25 dB to +-240 kHz, ref-35 dB to +-600 kHz and
/// ref-80 dB beyond; 50 points per segment, 100 in the centre.
[[nodiscard]] EmissionMask build_emission_mask(double start_hz, double stop_hz, double amplitude);

}  // namespace fmana
