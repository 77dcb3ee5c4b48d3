// SPDX-License-Identifier: Apache-2.0
#include "rds/code/rds_clock.hpp"
#include "rds/code/rds_types.hpp"

namespace fmana {
namespace {

constexpr std::int64_t kMjdOfUnixEpoch = 40587;  // 1970-01-01
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kMaxOffsetHalfHours = 24;  // ±12 h: wider offsets exist nowhere

}  // namespace

RdsClock rds_date_from_mjd(std::int64_t mjd) noexcept {
    // Days since 1970-01-01 to a civil date by eras of 400 years (146097
    // days), exact in integers for any day.
    const std::int64_t z = mjd - kMjdOfUnixEpoch + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t day_of_era = z - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    RdsClock clock;
    clock.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    clock.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    clock.year = static_cast<int>(year_of_era + era * 400 + (clock.month <= 2 ? 1 : 0));
    return clock;
}

std::optional<RdsClock> rds_clock_4a(std::uint16_t block_b, std::uint16_t block_c, std::uint16_t block_d) noexcept {
    // MJD: bits 15-16 of B (its two most significant bits), bits 1-15 of C;
    // hour: bit 16 of C, bits 1-4 of D; minute bits 5-10, offset sign bit 11
    // and magnitude bits 12-16 of D (IEC 62106, 3.1.5.6, figure 13).
    const auto mjd = static_cast<std::int64_t>((rds_field<15, 2>(block_b) << 15U) | rds_field<1, 15>(block_c));
    const auto hour = static_cast<int>((rds_field<16, 1>(block_c) << 4U) | rds_field<1, 4>(block_d));
    const auto minute = static_cast<int>(rds_field<5, 6>(block_d));
    const auto half_hours = static_cast<int>(rds_field<12, 5>(block_d));
    if (mjd == 0 || hour > 23 || minute > 59 || half_hours > kMaxOffsetHalfHours) {
        return std::nullopt;
    }
    const int offset_minutes = (rds_field<11, 1>(block_d) != 0 ? -30 : 30) * half_hours;
    // Local time: UTC moved by the offset, which may change the day.
    int local = hour * 60 + minute + offset_minutes;
    std::int64_t day = mjd;
    if (local < 0) {
        local += kMinutesPerDay;
        --day;
    } else if (local >= kMinutesPerDay) {
        local -= kMinutesPerDay;
        ++day;
    }
    RdsClock clock = rds_date_from_mjd(day);
    clock.hour = local / 60;
    clock.minute = local % 60;
    clock.offset_minutes = offset_minutes;
    return clock;
}

}  // namespace fmana
