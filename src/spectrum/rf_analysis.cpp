// SPDX-License-Identifier: Apache-2.0
#include "spectrum/rf_analysis.hpp"

#include "common/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fmana {
namespace {

constexpr double kNoiseFloorShare = 0.15;  // share of the points used for the noise floor
constexpr double kNoiseFloorMaxPoints = 50.0;
constexpr double kProbeRate_hz = 639375.0;  // at this rate the floor is read inside +-200 kHz
constexpr double kFloorWindowStart_hz = -200000.0;
constexpr double kEdgeSigmas = 5.0;
constexpr double kCentreExcessShare = 0.1;

// Index (0-based) of the point that best splits off target power by
// accumulating from one end, walking towards stop (inclusive).
template <typename Step>
std::size_t cumulative_edge(std::span<const double> power, double target, std::size_t start, std::size_t stop,
                            Step step) {
    double cumulative = power[start];
    double best = std::fabs(target - cumulative);
    std::size_t edge = start;
    for (std::size_t j = start; j != stop;) {
        j = step(j);
        cumulative += power[j];
        if (std::fabs(target - cumulative) < best) {
            best = std::fabs(target - cumulative);
            edge = j;
        }
    }
    return edge;
}

}  // namespace

RfFigures rf_power_analysis(std::span<const double> frequency_hz, std::span<const double> level_db,
                            const RfSettings& settings, std::span<double> power_work, bool powers_ready) {
    const std::size_t n = std::min({frequency_hz.size(), level_db.size(), power_work.size()});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (n == 0) {
        return RfFigures{nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
    }
    const std::span<double> power = power_work.first(n);
    if (!powers_ready) {
        for (std::size_t k = 0; k < n; ++k) {
            power[k] = power_from_db(level_db[k]);
        }
    }
    const double points = static_cast<double>(n);
    const double fs = settings.rate_hz;
    const double e = settings.noise_bw_hz;

    const double share = std::clamp(settings.occupied_percent / 100.0, 0.0, 1.0);

    double total = 0.0;
    double moment = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        total += power[k];
        moment += power[k] * frequency_hz[k];
    }
    const double target = total * (1.0 - share) * 0.5;  // allowed outside on each side

    // Lower edge: accumulate from the lowest point up to the first point
    // that alone reaches the target.
    std::size_t first_strong = n / 2 > 0 ? n / 2 - 1 : 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (power[k] >= target) {
            first_strong = k;
            break;
        }
    }
    const std::size_t low = cumulative_edge(power, target, 0, first_strong, [](std::size_t j) { return j + 1; });

    std::size_t last_strong = std::min(n / 2, n - 1);
    for (std::size_t k = n; k-- > 0;) {
        if (power[k] >= target) {
            last_strong = k;
            break;
        }
    }
    const std::size_t high =
        cumulative_edge(power, target, n - 1, std::min(last_strong, n - 1), [](std::size_t j) { return j - 1; });

    double below = 0.0;
    for (std::size_t k = 0; k <= low; ++k) {
        below += power[k];
    }
    double above = 0.0;
    for (std::size_t k = high; k < n; ++k) {
        above += power[k];
    }
    const double inside = 1.0 - (below + above) / total;
    const double total_db = db_from_power(total / e * fs / points);

    // Channel: everything but the points at or beyond +-b/2. A channel as
    // wide as the sampling rate is the whole span: the point at -fs/2 lies on
    // its edge but belongs to it (it is the same frequency as +fs/2). The
    // centre point is never outside: a channel narrower than a point (b = 0
    // too) holds the point at 0 Hz instead of subtracting it from both sides.
    const double channel = std::min(std::fabs(settings.channel_bw_hz), fs);
    const bool whole_span = std::fabs(settings.channel_bw_hz) >= fs;
    double lower_outside = 0.0;
    double upper_outside = 0.0;
    if (!whole_span) {
        for (std::size_t k = 0; k < n && frequency_hz[k] <= -channel / 2.0 && frequency_hz[k] < 0.0; ++k) {
            lower_outside += power[k];
        }
        for (std::size_t k = n; k-- > 0 && frequency_hz[k] >= channel / 2.0 && frequency_hz[k] > 0.0;) {
            upper_outside += power[k];
        }
    }
    const double channel_db = db_from_power((total - upper_outside - lower_outside) * fs / (e * points));
    const double occupied_db = db_from_power(inside) + total_db;

    // Noise floor from the first points (inside -200 kHz at the probe rate).
    double floor_points = std::min(round_half_away(kNoiseFloorShare * points), kNoiseFloorMaxPoints);
    if (std::isnan(floor_points)) {
        floor_points = kNoiseFloorMaxPoints;
    }
    std::size_t floor_start = 0;
    if (fs == kProbeRate_hz) {
        for (std::size_t k = 0; k < n; ++k) {
            if (frequency_hz[k] > kFloorWindowStart_hz) {
                floor_start = k;
                break;
            }
        }
    }
    // A window that would run past the last point is cut there and averages
    // the points it holds.
    const std::size_t floor_end = std::min(n, floor_start + static_cast<std::size_t>(floor_points));
    const double floor_count = std::min(floor_points, static_cast<double>(floor_end - floor_start));
    double sum = 0.0;
    double sum_squares = 0.0;
    for (std::size_t k = floor_start; k < floor_end; ++k) {
        sum += level_db[k];
        sum_squares += level_db[k] * level_db[k];
    }
    const double floor_db = sum / floor_count;
    const double sigma_db = std::sqrt(std::fabs(sum_squares / floor_count - floor_db * floor_db));
    double threshold_db = kEdgeSigmas * sigma_db;
    const double centre_excess = kCentreExcessShare * (level_db[n / 2] - floor_db);
    if (centre_excess > threshold_db) {
        threshold_db = centre_excess;
    }

    // Signal edge: the first point above the floor plus the threshold.
    std::size_t edge = 0;
    double below_edge = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        below_edge += power[k];
        if (level_db[k] > floor_db + threshold_db) {
            edge = k;
            break;
        }
    }

    RfFigures figures{};
    figures.occupied_high_hz = frequency_hz[high];
    figures.occupied_low_hz = frequency_hz[low];
    figures.occupied_bw_hz = figures.occupied_high_hz - figures.occupied_low_hz;
    figures.mean_frequency_hz = moment / total;
    figures.occupied_fraction = inside;
    figures.total_power_db = total_db;
    figures.channel_power_db = channel_db;
    figures.occupied_power_db = occupied_db;
    const double total_linear = power_from_db(total_db);
    figures.total_vs_outside_channel_db = total_db - db_from_power(total_linear - power_from_db(channel_db));
    figures.total_vs_outside_occupied_db = total_db - db_from_power(total_linear - power_from_db(occupied_db));
    figures.total_vs_below_edge_db = total_db - db_from_power(2.0 * below_edge * fs / (e * points));
    figures.signal_half_width_hz = -frequency_hz[edge];
    return figures;
}

}  // namespace fmana
