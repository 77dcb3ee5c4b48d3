// SPDX-License-Identifier: Apache-2.0
// Weighting curves applied to a two-sided dB spectrum: A, C, ITU-R 468,
// CCITT P.53 psophometric, C-message, FM de-emphasis, high-pass, low-pass and
// a 22.4 Hz .. 22.4 kHz band limit. Each is a magnitude response in dB added
// bin by bin; nothing is filtered in the time domain.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace fmana {

enum class WeightingCurve {
    lowpass,       // "lpf": 5th-order Butterworth magnitude, parameter fc (Hz)
    highpass,      // "hpf": 2nd order (3rd when fc is exactly 20 Hz), parameter fc (Hz)
    deemphasis,    // "deemphasis": first order, parameter tau (s)
    c_message,     // "c-message"
    psophometric,  // "ccitt p53": C-message outside its table region
    itu_r_468,     // "itu-r 468 weighted"
    a_weighting,   // "a-weighting"
    c_weighting,   // "c-weighting"
    band_limit     // any other name: 3rd-order high-pass at 22.4 Hz, 5th-order low-pass at 22.4 kHz
};

/// Characters of a weighting name field that are examined.
inline constexpr std::size_t kWeightingNameChars = 27;

/// True when the first 27 characters of field start with name followed by a
/// blank (a name containing a blank matches up to that blank). A field
/// starting with a blank, or with name followed by a NUL, does not match.
[[nodiscard]] bool filter_name_matches(std::span<const char> field, std::string_view name);

/// The curve selected by a name field; band_limit when no name matches.
[[nodiscard]] WeightingCurve weighting_curve_from_field(std::span<const char> field);

/// The analytic weighting (dB) of curve at frequency f_hz (either sign), with
/// its floor; parameter is fc (Hz) or tau (s), its absolute value is used.
/// floor_highpass = false gives the high-pass without its -100 dB floor.
[[nodiscard]] double weighting_db(WeightingCurve curve, double f_hz, double parameter, bool floor_highpass = true);

/// Adds the weighting to level_db[0 .. points-1] (frequencies in frequency_hz,
/// zero frequency at index round(points/2)). Positive and negative images of
/// a frequency receive the same value; the ITU-R 468 and P.53 table regions
/// replace the analytic value. A high-pass or low-pass with a zero or NaN
/// corner frequency leaves the spectrum unchanged.
void apply_weighting(WeightingCurve curve, double parameter, std::span<const double> frequency_hz,
                     std::span<double> level_db);

}  // namespace fmana
