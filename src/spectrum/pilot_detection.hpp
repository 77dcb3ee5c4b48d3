// SPDX-License-Identifier: Apache-2.0
// Stereo pilot and RDS subcarrier detection on a two-sided dB spectrum of the
// multiplex signal: the 19 kHz pilot must stand out of its neighbourhood as a
// peak; the RDS signal must show its two sidebands around 57 kHz, of similar
// level, above the floor on both sides.
#pragma once

#include <span>

namespace fmana {

/// Level reported when no pilot is found.
inline constexpr double kNoPilotLevel_db = -1000.0;

struct PilotDetection {
    bool detected = false;
    double level_db = kNoPilotLevel_db;  // the pilot peak's level
};

/// Looks for the pilot peak nearest 19 kHz (the highest point within
/// +-100 Hz of it). It is a pilot when it stands more than |prominence_db|
/// above both its feet (where the level stops falling by the peak's own slope
/// times slope_factor, or at 16 and 22 kHz) and above the highest level
/// between 16.5 and 21.5 kHz outside the peak. frequency_hz ascends
/// (from -rate/2), level_db holds as many points; NaN settings or levels
/// never detect.
[[nodiscard]] PilotDetection detect_stereo_pilot(std::span<const double> frequency_hz, std::span<const double> level_db,
                                                 double prominence_db, double slope_factor);

/// True when the spectrum reaches 59 kHz and shows the RDS sidebands: bands
/// 55.3-56.8 kHz and 57.2-58.7 kHz each with a peak level at most 15 dB above
/// its valleys, within |max_imbalance_db| of each other, and at least
/// |min_excess_db| above the floor just above (from 2 points past the upper
/// band, 101 points) and below (53.5-55 kHz) them.
[[nodiscard]] bool detect_rds_subcarrier(std::span<const double> frequency_hz, std::span<const double> level_db,
                                         double min_excess_db, double max_imbalance_db);

}  // namespace fmana
