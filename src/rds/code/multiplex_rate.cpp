// SPDX-License-Identifier: Apache-2.0
#include "rds/code/multiplex_rate.hpp"

#include <cmath>

namespace fmana {

std::size_t rds_first_decimation(double rate_hz) {
    if (std::abs(rate_hz - kRdsMultiplexRate_hz) <= kRdsRateTolerance_hz) {
        return 3;
    }
    if (std::abs(rate_hz - kRdsMultiplexRateHigh_hz) <= kRdsRateTolerance_hz) {
        return 5;
    }
    return 0;
}

}  // namespace fmana
