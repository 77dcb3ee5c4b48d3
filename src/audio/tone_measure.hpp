// SPDX-License-Identifier: Apache-2.0
// The tone measurement: integrates tones against the noise of a band of a
// two-sided dB spectrum, giving signal level, SNR and SINAD.
#pragma once

#include "tones/tone_types.hpp"

#include <cstddef>
#include <span>

namespace fmana {

struct ToneMeasureSettings {
    double noise_bw_hz = 0.0;       // W: equivalent noise bandwidth of the analyzer window
    double bin_width_hz = 0.0;      // df: spacing of the spectrum points
    double region_width_hz = -1.0;  // tone region width; < 0 follows the tone's skirt
    double band_low_hz = 200.0;     // measurement band
    double band_high_hz = 20000.0;
};

/// SNR and SINAD start at kNoMeasurement_db and keep it when no tone lies in the band.
inline constexpr double kNoMeasurement_db = -10000.0;

struct ToneMeasurement {
    double snr_db = kNoMeasurement_db;
    double sinad_db = kNoMeasurement_db;
    double level_db = 0.0;  // 10 log10 of the tones' power; -inf when no tone was found
    std::size_t tones_found = 0;
};

/// Measures the tones at tone_frequency_hz (at most 50 are read, in any
/// order: they are taken in ascending frequency, equal ones in list order).
/// Each tone found on a point of the band gets a region around its peak,
/// whose power above a straight baseline between the region's edge points is
/// its signal; the band's points outside every region, plus the baselines,
/// are the noise. A point's power is 2 * 10^(L/10) * df / W: one-sided power
/// in one point spacing.
[[nodiscard]] ToneMeasurement measure_tones(const DbSpectrum& spectrum, std::span<const double> tone_frequency_hz,
                                            const ToneMeasureSettings& settings);

}  // namespace fmana
