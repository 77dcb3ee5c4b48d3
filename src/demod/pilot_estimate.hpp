// SPDX-License-Identifier: Apache-2.0
// The 19 kHz pilot of a stereo multiplex: its phase, frequency offset and
// power, measured from the pilot phasor over the first 4000 samples, and the
// decision whether the signal is to be decoded as stereo.
#pragma once

#include "demod/stereo_tables.hpp"
#include "dsp/biquad.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace fmana {

/// The pilot low-pass of one multiplex rate with its group-delay table.
struct PilotFilter {
    std::span<const BiquadCoefficients> sections;
    double dc_gain;
    const PilotDelayTable* delay;
};

/// Fixed buffers of one estimate: the pilot phasor (and the cascade's
/// second arrays) over at most kWindow samples, and two phase segments.
struct PilotWork {
    static constexpr std::size_t kWindow = 4000;
    static constexpr std::size_t kSegment = 3000;
    std::array<double, kWindow> in_phase{};
    std::array<double, kWindow> quadrature{};
    std::array<double, kWindow> spare_in_phase{};
    std::array<double, kWindow> spare_quadrature{};
    std::array<double, kSegment + 1> first_time_s{};  // entries 1..kSegment; 0 unused
    std::array<double, kSegment + 1> first_phase_rad{};
    std::array<double, kSegment + 1> second_time_s{};
    std::array<double, kSegment + 1> second_phase_rad{};
};

struct PilotSettings {
    double rate_hz = 0.0;        // of the multiplex signal
    double sum_power_hz2 = 0.0;  // mean square of the sum signal
    bool force_stereo = false;   // skip the level and stability tests
};

struct PilotEstimate {
    bool stereo = false;
    double phase_rad = 0.0;  // phase of the regenerated carrier (modulo pi)
    double offset_hz = 0.0;  // 19000 Hz minus the pilot frequency
    // Mean power of the pilot phasor, Hz^2 (a pilot of peak deviation a reads
    // a^2/4); absent when the offset could not be measured or exceeds 300 Hz.
    std::optional<double> power_hz2;
};

/// Group delay (samples) of a pilot filter at offset_hz from 19 kHz,
/// interpolated linearly on the table's grid (held at the grid's ends).
[[nodiscard]] double pilot_filter_delay(const PilotDelayTable& table, double offset_hz);

/// Estimates the pilot from the multiplex x (Hz of deviation, at least one
/// sample; only the first 4000 are used). The phasor is x mixed with
/// cos/sin(2 pi 19000 t) and low-passed by filter. Its phase is fitted by a
/// straight line over the last 2000 samples of the window (from sample 500 at
/// the earliest), across the arctangent's branch cuts: the slope gives the
/// offset, the mean residual the phase, corrected for the filter's delay.
/// Stereo when the offset is within 300 Hz and, unless forced, the pilot
/// power is at least 3 % of the sum signal's and the phase is stable.
[[nodiscard]] PilotEstimate estimate_pilot(std::span<const double> x, const PilotFilter& filter,
                                           const PilotSettings& settings, PilotWork& work);

}  // namespace fmana
