// SPDX-License-Identifier: Apache-2.0
#include "audio/tone_measure.hpp"

#include "common/numeric.hpp"
#include "tones/spectrum_points.hpp"
#include "tones/tone_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace fmana {

using tone_detail::Point;
using tone_detail::SpectrumPoints;

namespace {

// Ascending copy of the first 50 tone frequencies. Insertion sort: stable,
// and NaN entries (which fail every band test later) cannot upset it.
std::size_t sorted_tones(std::span<const double> tones, std::array<double, kMaxTones>& out) {
    const std::size_t n = std::min(tones.size(), kMaxTones);
    for (std::size_t k = 0; k < n; ++k) {
        double value = tones[k];
        std::size_t j = k;
        while (j > 0 && value < out[j - 1]) {
            out[j] = out[j - 1];
            --j;
        }
        out[j] = value;
    }
    return n;
}

class Measurer {
public:
    Measurer(const SpectrumPoints& p, const ToneMeasureSettings& s)
        : p_(p), s_(s), power_scale_(2.0 * s.bin_width_hz / s.noise_bw_hz) {}

    [[nodiscard]] double power(Point j) const { return power_scale_ * power_from_db(p_.L(j)); }
    [[nodiscard]] bool in_band(double f_hz) const { return f_hz >= s_.band_low_hz && f_hz <= s_.band_high_hz; }

    // The first point within +-df/2 of f_hz that lies in the band; 0 when none does.
    [[nodiscard]] Point tone_point(double f_hz) const {
        const double half = s_.bin_width_hz / 2.0;
        for (Point j = lower_bound(f_hz - half); j <= p_.count() && p_.f(j) <= f_hz + half; ++j) {
            if (std::fabs(p_.f(j) - f_hz) <= half && in_band(p_.f(j))) {
                return j;
            }
        }
        return 0;
    }

    // The first point with frequency >= f_hz (N + 1 when none).
    [[nodiscard]] Point lower_bound(double f_hz) const {
        Point low = 1;
        Point high = p_.count() + 1;
        while (low < high) {
            const Point mid = low + (high - low) / 2;
            if (p_.f(mid) < f_hz) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    }

    [[nodiscard]] Point local_peak(Point j) const {
        if (p_.L(j - 1) >= p_.L(j)) {
            while (j > 1 && p_.L(j - 1) > p_.L(j)) {
                --j;
            }
        } else if (p_.L(j + 1) > p_.L(j)) {
            while (j < p_.count() && p_.L(j + 1) > p_.L(j)) {
                ++j;
            }
        }
        return j;
    }

    // The lowest of the 7 points centred on centre (clamped to the spectrum).
    [[nodiscard]] Point lowest_around(Point centre) const {
        std::array<double, 7> levels{};
        for (Point k = 0; k < 7; ++k) {
            levels[static_cast<std::size_t>(k)] = p_.L(centre - 3 + k);
        }
        return p_.clamp(centre - 3 + static_cast<Point>(index_of_minimum(levels)));
    }

    struct Region {
        Point low;
        Point high;
    };

    [[nodiscard]] Region region(Point peak) const {
        if (s_.region_width_hz >= 0.0) {
            const double half = s_.region_width_hz / 2.0;
            Point low = peak;
            while (low > 1 && p_.f(low - 1) >= p_.f(peak) - half) {
                --low;
            }
            Point high = peak;
            while (high < p_.count() && p_.f(high + 1) <= p_.f(peak) + half) {
                ++high;
            }
            return {low, high};
        }
        // Follow the skirt down, allow a guard of 5 points (6 above) past the
        // first rise, and put the edge on the lowest point around there.
        Point low = peak;
        while (low > 1 && p_.L(low - 1) < p_.L(low)) {
            --low;
        }
        Point high = peak;
        while (high < p_.count() && p_.L(high + 1) < p_.L(high)) {
            ++high;
        }
        return {std::min(lowest_around(low - 5), peak), std::max(lowest_around(high + 6), peak)};
    }

private:
    const SpectrumPoints& p_;
    const ToneMeasureSettings& s_;
    double power_scale_;
};

}  // namespace

ToneMeasurement measure_tones(const DbSpectrum& spectrum, std::span<const double> tone_frequency_hz,
                              const ToneMeasureSettings& settings) {
    ToneMeasurement out;
    const SpectrumPoints p(spectrum);
    if (p.count() < 1) {
        out.level_db = db_from_power(0.0);
        return out;
    }
    std::array<double, kMaxTones> tones{};
    const std::size_t count = sorted_tones(tone_frequency_hz, tones);
    const Measurer m(p, settings);

    // Band points: first at or above band_low_hz .. last at or below band_high_hz.
    const Point band_low = m.lower_bound(settings.band_low_hz);
    Point band_high = m.lower_bound(settings.band_high_hz);
    if (band_high > p.count() || p.f(band_high) > settings.band_high_hz) {
        --band_high;
    }

    double signal = 0.0;
    double total = 0.0;
    double baseline = 0.0;
    double noise = 0.0;
    Point next_free = band_low;  // first band point not yet given to noise or a region
    auto add_noise_up_to = [&](Point last) {
        for (Point j = std::max(next_free, band_low); j <= std::min(last, band_high); ++j) {
            noise += m.power(j);
        }
    };

    for (std::size_t k = 0; k < count; ++k) {
        if (!m.in_band(tones[k])) {
            continue;
        }
        const Point point = m.tone_point(tones[k]);
        if (point == 0) {
            continue;
        }
        ++out.tones_found;
        const Point peak = m.local_peak(point);
        const auto [low, high] = m.region(peak);

        // Straight baseline in linear power between the two edge points.
        const double p_low = m.power(low);
        const double p_high = m.power(high);
        const double span_hz = p.f(high) - p.f(low);
        double region_total = 0.0;
        double region_base = 0.0;
        for (Point j = low; j <= high; ++j) {
            region_total += m.power(j);
            const double t = span_hz > 0.0 ? (p.f(j) - p.f(low)) / span_hz : 0.0;
            region_base += p_low + (p_high - p_low) * t;
        }
        total += region_total;
        baseline += region_base;
        signal += region_total - region_base;

        add_noise_up_to(low - 1);
        next_free = std::max(next_free, high + 1);
    }
    add_noise_up_to(band_high);

    out.level_db = db_from_power(signal);
    if (out.tones_found > 0) {
        out.snr_db = db_from_power(signal) - db_from_power(noise + baseline);
        out.sinad_db = db_from_power((total + noise) / (noise + baseline));
    }
    return out;
}

}  // namespace fmana
