// SPDX-License-Identifier: Apache-2.0
// Tabulated regions of the ITU-R 468 and CCITT P.53 weighting curves.
#pragma once

#include <array>

namespace fmana {

struct WeightingPoint {
    double frequency_hz;
    double level_db;
};

/// ITU-R BS.468-4 weighting, 4 kHz .. 10 kHz (the peak of the curve, where
/// the analytic approximation is least accurate).
extern const std::array<WeightingPoint, 7> kItuR468Table;

/// CCITT P.53 psophometric weighting, 16.66 Hz .. 6 kHz (ITU-T O.41 table).
extern const std::array<WeightingPoint, 24> kPsophometricTable;

}  // namespace fmana
