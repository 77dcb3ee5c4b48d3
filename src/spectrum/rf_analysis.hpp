// SPDX-License-Identifier: Apache-2.0
// RF measurements on a two-sided dB spectrum: total and channel power,
// occupied bandwidth with its edges, power-weighted mean frequency and a
// noise-floor based signal edge.
#pragma once

#include <span>

namespace fmana {

struct RfSettings {
    double noise_bw_hz = 0.0;        // equivalent noise bandwidth E of the spectrum's window
    double occupied_percent = 99.0;  // share of the power inside the occupied band
    double channel_bw_hz = 200000.0;
    double rate_hz = 0.0;  // sampling rate of the capture
};

struct RfFigures {
    double occupied_bw_hz;
    double occupied_high_hz;
    double occupied_low_hz;
    double mean_frequency_hz;
    double occupied_fraction;  // power strictly inside the occupied band / total
    double total_power_db;
    double channel_power_db;
    double occupied_power_db;
    double total_vs_outside_channel_db;   // total relative to the power outside the channel
    double total_vs_outside_occupied_db;  // total relative to the power outside the occupied band
    double total_vs_below_edge_db;        // total relative to twice the power below the signal edge
    double signal_half_width_hz;          // -F at the lower signal edge
};

/// Measures the spectrum F (Hz, ascending, centred on 0) / S (dB, the
/// analyzer's scaling) of N = frequency_hz.size() points. Point powers
/// 10^(S/10) are summed and converted with fs/(E*N) into integrated power.
/// power_work holds at least N values. N = 0 gives NaN figures.
/// powers_ready: power_work already holds the linear powers the levels were
/// made from (10^(S/10) to rounding), which are then used as they are.
[[nodiscard]] RfFigures rf_power_analysis(std::span<const double> frequency_hz, std::span<const double> level_db,
                                          const RfSettings& settings, std::span<double> power_work,
                                          bool powers_ready = false);

}  // namespace fmana
