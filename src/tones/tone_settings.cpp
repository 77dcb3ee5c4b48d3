// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_settings.hpp"

namespace fmana {

// Copies eight parameter fields one for one into the search settings, with no range check or unit
// change, so whatever the caller set reaches the search as given. curvature_factor is fed from
// footSlopeFactor.
ToneSearchSettings tone_search_settings(const ParamFields& params) {
    ToneSearchSettings settings;
    settings.scan_rise_db = params.toneScanRise_db;
    settings.keep_within_db = params.toneKeepWithin_db;
    settings.floor_smoothing = params.toneFloorSmoothing;
    settings.run_threshold_db = params.toneRunThreshold_db;
    settings.sort_key = params.toneSortKey;
    settings.peak_width_factor = params.tonePeakWidthFactor;
    settings.slope_factor = params.toneSlopeFactor;
    settings.curvature_factor = params.footSlopeFactor;
    return settings;
}

}  // namespace fmana
