// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_band.hpp"

namespace fmana {

bool audio_band_wide_enough(double low_hz, double high_hz, double delta_hz) {
    // Written as "not exceeding", so a NaN anywhere fails the check.
    return low_hz + 2.0 * delta_hz <= high_hz && low_hz + 100.0 <= high_hz;
}

}  // namespace fmana
