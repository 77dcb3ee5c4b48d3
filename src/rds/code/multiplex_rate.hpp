// SPDX-License-Identifier: Apache-2.0
// The two multiplex rates the RDS receivers take (the demodulator's output
// after decimation by 3 or by 5) and the first decimation stage each one
// gets on the way down to the 10656.25 Hz baseband: both receivers' front
// ends pick their first-stage filter table by it.
#pragma once

#include <cstddef>

namespace fmana {

inline constexpr double kRdsMultiplexRate_hz = 127875.0;      // demodulator output, decimation by 3
inline constexpr double kRdsMultiplexRateHigh_hz = 213125.0;  // demodulator output, decimation by 5
inline constexpr double kRdsRateTolerance_hz = 1.0;

/// Decimation of the first stage for a multiplex rate: 3 within 1 Hz of
/// 127875 Hz, 5 within 1 Hz of 213125 Hz, 0 for any other rate.
[[nodiscard]] std::size_t rds_first_decimation(double rate_hz);

}  // namespace fmana
