// SPDX-License-Identifier: Apache-2.0
// Clock time and date of group 4A (IEC 62106, 3.1.5.6): the Modified Julian
// Day, the UTC hour and minute, and the local time offset in half hours.
#pragma once

#include <fmana/rds_station.hpp>

#include <cstdint>
#include <optional>

namespace fmana {

/// A local date and time with its offset from UTC (public: fmana/rds_station.hpp).
using RdsClock = rds::Clock;

/// Civil date (proleptic Gregorian) of a Modified Julian Day (day 0 is
/// 1858-11-17): year, month and day in a clock with the time left at 0.
[[nodiscard]] RdsClock rds_date_from_mjd(std::int64_t mjd) noexcept;

/// The local clock time of a group 4A from its blocks B, C and D; nothing
/// when the hour, minute or offset are out of range (a transmitter that
/// sends no time sends zeros: MJD 0 is refused as well).
[[nodiscard]] std::optional<RdsClock> rds_clock_4a(std::uint16_t block_b, std::uint16_t block_c,
                                                   std::uint16_t block_d) noexcept;

}  // namespace fmana
