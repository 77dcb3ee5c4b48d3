// SPDX-License-Identifier: Apache-2.0
#include "spectrum/pilot_detection.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace fmana {
namespace {

constexpr double kPilot_hz = 19000.0;
constexpr double kPeakSearch_hz = 100.0;  // the pilot's peak lies within this of 19 kHz
constexpr double kLeftFootLimit_hz = 16000.0;
constexpr double kRightFootLimit_hz = 22000.0;
constexpr double kFloorLow_hz = 16500.0;  // neighbourhood whose highest level the pilot must clear
constexpr double kFloorHigh_hz = 21500.0;

// RDS: the biphase data puts its energy in two sidebands about 1.1 kHz either
// side of 57 kHz, with a gap at the carrier.
constexpr double kRdsHighest_hz = 59000.0;  // the spectrum must reach this
constexpr double kLowerSidebandStart_hz = 55300.0;
constexpr double kLowerSidebandEnd_hz = 56800.0;
constexpr double kUpperSidebandStart_hz = 57200.0;
constexpr double kUpperSidebandEnd_hz = 58700.0;
constexpr double kFloorBelowStart_hz = 53500.0;
constexpr double kFloorBelowEnd_hz = 55000.0;
constexpr std::size_t kFloorAboveGap = 2;     // points between the upper band and the floor above
constexpr std::size_t kFloorAboveSpan = 100;  // points after the floor's first
constexpr double kMaxPeakToValley_db = 15.0;  // a sideband is a hump, not a single line

// 1-based access to a spectrum, as its points are counted.
struct Spectrum {
    std::span<const double> f;
    std::span<const double> s;
    std::size_t n;

    [[nodiscard]] double F(std::size_t k) const { return f[k - 1]; }
    [[nodiscard]] double S(std::size_t k) const { return s[k - 1]; }
};

struct BandLevels {
    bool empty = true;
    std::size_t valleys = 0;
    double peak_db = 0.0;    // mean of the peaks, or the band's maximum
    double valley_db = 0.0;  // mean of the valleys without the lowest (the only one when single)
};

// Walks the points first..last (first >= 2) counting peaks where the level
// turns down after having risen, and valleys where it turns up after a peak.
BandLevels band_levels(const Spectrum& sp, std::size_t first, std::size_t last) {
    BandLevels band;
    if (first < 2 || first > last || last > sp.n) {
        return band;
    }
    band.empty = false;
    bool rising = sp.S(first) > sp.S(first - 1);
    bool in_peak = false;
    double maximum = -std::numeric_limits<double>::infinity();
    std::size_t peaks = 0;
    double peak_sum = 0.0;
    double valley_sum = 0.0;
    double lowest_valley = std::numeric_limits<double>::infinity();
    for (std::size_t k = first; k <= last; ++k) {
        maximum = std::max(maximum, sp.S(k));
        if (!rising && sp.S(k - 1) < sp.S(k)) {
            rising = true;
        }
        if (rising && !in_peak && sp.S(k) < sp.S(k - 1)) {
            ++peaks;
            peak_sum += sp.S(k - 1);
            in_peak = true;
        }
        if (in_peak && sp.S(k - 1) < sp.S(k)) {
            ++band.valleys;
            valley_sum += sp.S(k - 1);
            lowest_valley = std::min(lowest_valley, sp.S(k - 1));
            in_peak = false;
        }
    }
    band.peak_db = peaks > 0 ? peak_sum / static_cast<double>(peaks) : maximum;
    if (band.valleys >= 2) {
        band.valley_db = (valley_sum - lowest_valley) / static_cast<double>(band.valleys - 1);
    } else if (band.valleys == 1) {
        band.valley_db = valley_sum;
    } else {
        band.valley_db = maximum;  // no valley: the band's maximum stands for its floor
    }
    return band;
}

// First point at or above f_hz, found from the estimate floor(f/df + N/2);
// n + 1 when there is none.
std::size_t first_point_from(const Spectrum& sp, double f_hz, double df_hz) {
    const double half_points = std::floor(static_cast<double>(sp.n) / 2.0);
    const double estimate = std::floor(f_hz / df_hz + half_points);
    std::size_t k = estimate >= static_cast<double>(sp.n) ? sp.n
                    : estimate > 2.0                      ? static_cast<std::size_t>(estimate)
                                                          : 2;
    while (k > 2 && sp.F(k - 1) >= f_hz) {
        --k;
    }
    while (k <= sp.n && sp.F(k) < f_hz) {
        ++k;
    }
    return k;
}

// Last point at or below f_hz from first on (first - 1 when there is none).
std::size_t last_point_to(const Spectrum& sp, std::size_t first, double f_hz) {
    std::size_t k = first;
    while (k <= sp.n && sp.F(k) <= f_hz) {
        ++k;
    }
    return k - 1;
}

BandLevels band_between(const Spectrum& sp, double from_hz, double to_hz, double df_hz) {
    const std::size_t first = first_point_from(sp, from_hz, df_hz);
    return band_levels(sp, first, last_point_to(sp, first, to_hz + df_hz / 2.0));
}

}  // namespace

PilotDetection detect_stereo_pilot(std::span<const double> frequency_hz, std::span<const double> level_db,
                                   double prominence_db, double slope_factor) {
    PilotDetection none;
    const Spectrum sp{frequency_hz, level_db, std::min(frequency_hz.size(), level_db.size())};
    const std::size_t n = sp.n;
    if (n < 3) {
        return none;
    }
    std::size_t k = std::max<std::size_t>(1, n / 2);
    while (k <= n && !(sp.F(k) > kPilot_hz)) {
        ++k;
    }
    if (k > n) {
        return none;
    }
    std::size_t peak = k;
    if (k > 1 && std::fabs(sp.F(k - 1) - kPilot_hz) < std::fabs(sp.F(k) - kPilot_hz)) {
        peak = k - 1;
    }

    // The highest point within 100 Hz of 19 kHz is the pilot's peak.
    const double df_hz = sp.F(2) - sp.F(1);
    const double half_width = df_hz > 0.0 ? std::ceil(kPeakSearch_hz / df_hz) : 0.0;
    const std::size_t w = half_width < static_cast<double>(n) ? static_cast<std::size_t>(half_width) : n;
    const std::size_t nearest = peak;
    for (std::size_t j = nearest > w ? nearest - w : 1; j <= std::min(n, nearest + w); ++j) {
        if (std::fabs(sp.F(j) - kPilot_hz) <= kPeakSearch_hz && sp.S(j) > sp.S(peak)) {
            peak = j;
        }
    }
    if (peak < 2 || peak > n - 1) {
        return none;  // a peak needs a point on either side
    }

    const double top = sp.S(peak);
    const double threshold = std::min(top - sp.S(peak - 1), top - sp.S(peak + 1)) * slope_factor;
    // Feet: where the level rises again (and not merely by less than the
    // peak's slope), or the edge of the search; none found stays at the peak.
    std::size_t left = peak;
    for (std::size_t x = peak; x >= 3; --x) {
        const double rise = sp.S(x - 1) - sp.S(x);
        if (rise > 0.0 && (sp.S(x - 1) - sp.S(x - 2) <= threshold || rise >= threshold)) {
            left = x;
            break;
        }
        if (sp.F(x) < kLeftFootLimit_hz) {
            left = x;
            break;
        }
    }
    std::size_t right = peak;
    for (std::size_t x = peak; x + 2 <= n; ++x) {
        const double rise = sp.S(x + 1) - sp.S(x);
        if (rise > 0.0 && (sp.S(x + 1) - sp.S(x + 2) <= threshold || rise >= threshold)) {
            right = x;
            break;
        }
        if (sp.F(x) > kRightFootLimit_hz) {
            right = x;
            break;
        }
    }

    const double prominence = std::fabs(prominence_db);
    const double depth = std::min(top - sp.S(left), top - sp.S(right));
    if (!(depth > prominence)) {
        return none;
    }
    double floor_max = sp.S(left);
    for (std::size_t x = left - 1; x >= 1 && sp.F(x) >= kFloorLow_hz; --x) {
        floor_max = std::max(floor_max, sp.S(x));
    }
    for (std::size_t x = right + 1; x <= n && sp.F(x) <= kFloorHigh_hz; ++x) {
        floor_max = std::max(floor_max, sp.S(x));
    }
    if (!(top > floor_max + prominence)) {
        return none;
    }
    return {true, top};
}

bool detect_rds_subcarrier(std::span<const double> frequency_hz, std::span<const double> level_db, double min_excess_db,
                           double max_imbalance_db) {
    const Spectrum sp{frequency_hz, level_db, std::min(frequency_hz.size(), level_db.size())};
    if (sp.n < 3 || !(sp.F(sp.n) >= kRdsHighest_hz)) {
        return false;
    }
    const double df_hz = sp.F(2) - sp.F(1);
    if (!(df_hz > 0.0)) {
        return false;
    }

    const BandLevels lower = band_between(sp, kLowerSidebandStart_hz, kLowerSidebandEnd_hz, df_hz);
    const std::size_t upper_first = first_point_from(sp, kUpperSidebandStart_hz, df_hz);
    const std::size_t upper_last = last_point_to(sp, upper_first, kUpperSidebandEnd_hz + df_hz / 2.0);
    const BandLevels upper = band_levels(sp, upper_first, upper_last);
    const std::size_t above_first = upper_last + 1 + kFloorAboveGap;
    const BandLevels above = band_levels(sp, above_first, std::min(sp.n, above_first + kFloorAboveSpan));
    const BandLevels below = band_between(sp, kFloorBelowStart_hz, kFloorBelowEnd_hz, df_hz);
    if (lower.empty || upper.empty || above.empty || below.empty) {
        return false;
    }

    // Every test is written so that a NaN fails it.
    const double excess = std::fabs(min_excess_db);
    if (lower.valleys > 0 && !(lower.peak_db - lower.valley_db <= kMaxPeakToValley_db)) {
        return false;
    }
    if (!(std::fabs(lower.peak_db - upper.peak_db) <= std::fabs(max_imbalance_db))) {
        return false;
    }
    if (upper.valleys > 0 && !(upper.peak_db - upper.valley_db <= kMaxPeakToValley_db)) {
        return false;
    }
    for (const BandLevels* floor : {&above, &below}) {
        if (!(lower.peak_db - floor->valley_db >= excess) || !(upper.peak_db - floor->valley_db >= excess)) {
            return false;
        }
    }
    return true;
}

}  // namespace fmana
