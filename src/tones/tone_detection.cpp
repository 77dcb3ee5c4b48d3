// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_detection.hpp"

#include "tones/tone_band.hpp"

#include <algorithm>

namespace fmana {

ToneDetection detect_spectrum_tones(const DbSpectrum& spectrum, double rbw_hz, double delta_hz, double aud_low_hz,
                                    double aud_high_hz, ToneSearchSettings settings, bool unwindowed, double step_hz,
                                    ToneSearchWork& work) {
    ToneDetection detection;
    if (!audio_band_wide_enough(aud_low_hz, aud_high_hz, delta_hz)) {
        return detection;
    }
    detection.band_ok = true;
    if (unwindowed) {
        // Unwindowed peaks have wide sinc skirts: allow bases up to 10 RBW apart.
        settings.peak_width_factor = std::max(settings.peak_width_factor, 10.0);
    }
    const ToneSearchResult found = search_tones(spectrum, rbw_hz, aud_low_hz, aud_high_hz, settings, work);
    SpectrumToneBlock& out = detection.tones;
    out.frequency_hz = found.frequency_hz;
    out.level_db = found.level_db;
    out.prominence_db = found.prominence_db;
    out.second_frequency_hz = found.second_frequency_hz;
    // Only the found entries are rounded; the -1 markers of a band without a scan stay.
    for (std::size_t k = 0; k < found.count; ++k) {
        out.frequency_hz[k] = round_to_step(found.frequency_hz[k], step_hz);
    }
    for (std::size_t k = 0; k < found.second_count; ++k) {
        out.second_frequency_hz[k] = round_to_step(found.second_frequency_hz[k], step_hz);
    }
    out.count = static_cast<double>(found.count);
    out.second_count = static_cast<double>(found.second_count);
    return detection;
}

}  // namespace fmana
