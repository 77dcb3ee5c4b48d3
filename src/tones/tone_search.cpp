// SPDX-License-Identifier: Apache-2.0
#include "tones/tone_search.hpp"

#include "common/numeric.hpp"
#include "tones/spectrum_points.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fmana {

using tone_detail::Point;
using tone_detail::point_from;
using tone_detail::SpectrumPoints;

namespace {

// A peak accepted by one of the three routes; the scan resumes after resume.
struct Accepted {
    ToneCandidate candidate;
    // On return this is the right foot the route settled on, so the falling flank of an accepted
    // peak is not scanned again.
    Point resume;
};

// The scan of one band, points s..e (1-based, inclusive).
class Scan {
public:
    Scan(const SpectrumPoints& points, double rbw_hz, Point start, Point end, const ToneSearchSettings& settings)
        : p_(points),
          rbw_hz_(rbw_hz),
          s_(start),
          e_(end),
          t1_(settings.scan_rise_db),
          settings_(settings),
          max_base_span_hz_(2.0 * settings.peak_width_factor * rbw_hz) {}

    // Route A: a windowed peak, three points rising into q and two falling after it.
    [[nodiscard]] bool sharp_shape(Point q) const {
        // Equality is allowed only next to q, so a flat top of two equal points still matches,
        // while the outer points must rise or fall strictly. A NaN in any of these points makes
        // the test false.
        return L(q - 3) < L(q - 2) && L(q - 2) < L(q - 1) && L(q - 1) <= L(q) && L(q + 1) <= L(q) &&
               L(q + 2) < L(q + 1);
    }

    [[nodiscard]] std::optional<Accepted> sharp_peak(Point q) const;
    [[nodiscard]] std::optional<Accepted> isolated_peak(Point q) const;
    // Route C: tracks the open run; returns a candidate when a run closes as one.
    [[nodiscard]] std::optional<Accepted> broad_rise(Point q, double floor_db);

    void open_run_at(Point q) {
        run_open_ = true;
        run_start_ = q;
    }
    void close_run() { run_open_ = false; }

private:
    [[nodiscard]] double L(Point j) const { return p_.L(j); }
    [[nodiscard]] double f(Point j) const { return p_.f(j); }
    [[nodiscard]] Point left_base(Point q, double curvature_db, double slope_db) const;
    [[nodiscard]] Point right_base(Point q, double curvature_db, double slope_db) const;
    [[nodiscard]] double level_point(Point low, Point inner, double level_db) const;

    // Held by reference, like settings_, so both objects must outlive the scan.
    const SpectrumPoints& p_;
    double rbw_hz_;
    Point s_;
    Point e_;
    double t1_;
    const ToneSearchSettings& settings_;
    double max_base_span_hz_;
    bool run_open_ = false;
    // Meaningful only while run_open_ is true.
    Point run_start_ = 0;
};

// Walks down from q and tests each point j for the end of the flank. The valley and step tests
// fire one point beyond the minimum: with levels -60, -80, -78, -77 at points 8, 7, 6, 5 and c =
// 2, the valley is seen at j = 6 and point 7 is returned. The loop stops at 3 because the valley
// test reads j - 2; it is not bounded by s_, so the base can lie below the band.
Point Scan::left_base(Point q, double c, double tau) const {
    Point j = q;
    while (j > 1 && !(L(j + 1) >= L(j))) {
        --j;
    }
    for (; j >= 3; --j) {
        const bool valley = L(j + 1) <= L(j) && L(j) - L(j - 1) <= c && (L(j - 1) >= L(j) || L(j - 2) >= L(j - 1));
        const bool step = L(j + 1) <= L(j) && L(j) - L(j + 1) >= c;
        // Far enough from q, two successive steps flatter than tau end the flank even though the
        // level still falls. This stops the walk from following a long, slowly sinking skirt.
        const bool shallow =
            f(q) - f(j) > 1.5 * rbw_hz_ && L(j) < L(j + 1) && L(j + 1) - L(j) < tau && L(j) - L(j - 1) < tau;
        if (valley || step || shallow) {
            if (L(j + 2) < L(j + 1)) {
                return j + 2;
            }
            return L(j) < L(j + 1) ? j : j + 1;
        }
    }
    return s_;  // no base on the way down to the spectrum start: the band start
}

// Works upward like left_base, but the valley and step tests fire at the minimum itself: with -70,
// -82, -80, -79 at points 12 to 15 and c = 2, j = 13 passes and is returned. This walk does stop
// at the band end e_.
Point Scan::right_base(Point q, double c, double tau) const {
    Point j = q;
    while (j < p_.count() && !(L(j + 1) <= L(j))) {
        ++j;
    }
    for (; j <= e_; ++j) {
        const bool valley =
            L(j + 1) >= L(j) && L(j + 1) - L(j + 2) <= c && (L(j + 2) >= L(j + 1) || L(j + 3) >= L(j + 2));
        const bool step = L(j + 1) >= L(j) && L(j + 1) - L(j) >= c;
        const bool shallow =
            f(j) - f(q) > 1.5 * rbw_hz_ && L(j + 1) < L(j) && L(j) - L(j + 1) < tau && L(j + 1) - L(j + 2) < tau;
        if (valley || step || shallow) {
            if (L(j + 1) < L(j)) {
                return p_.clamp(j + 1);
            }
            return p_.clamp(L(j - 1) < L(j) ? j - 1 : j);
        }
    }
    return p_.clamp(e_);  // the flank runs to the band end: the base is the band's last point
}

// The frequency where the flank between point low and its inner neighbour
// reaches level_db, by linear interpolation (the low point itself when the
// flank is flat or the level lies outside it).
double Scan::level_point(Point low, Point inner, double level_db) const {
    // Example: low point 1010 Hz at -40 dB, inner point 1000 Hz at -20 dB, wanted level -30 dB.
    // The fraction is 10 / 20 = 0.5, which gives 1005 Hz. The inner point may lie on either side,
    // since the frequency difference carries the sign.
    const double rise = L(inner) - L(low);
    double fraction = rise > 0.0 ? (level_db - L(low)) / rise : 0.0;
    if (!(fraction >= 0.0)) {
        fraction = 0.0;
    }
    fraction = std::min(fraction, 1.0);
    return f(low) + fraction * (f(inner) - f(low));
}

std::optional<Accepted> Scan::sharp_peak(Point q) const {
    // Steepest rise and fall within 1.5 RBW of q set the slope that ends a flank.
    double rise = L(q) - L(q - 1);
    for (Point j = q; j >= q - 8; --j) {
        if (L(j) < L(j - 1) || f(q) - f(j) > 1.5 * rbw_hz_) {
            break;
        }
        rise = std::max(rise, L(j) - L(j - 1));
    }
    double fall = L(q) - L(q + 1);
    for (Point j = q; j <= q + 9; ++j) {
        if (L(j + 1) > L(j) || f(j) - f(q) > 1.5 * rbw_hz_) {
            break;
        }
        fall = std::max(fall, L(j) - L(j + 1));
    }
    const double tau = settings_.slope_factor * std::max(rise, fall);
    // Half the second difference at q, scaled. With L(q) = -20 and neighbours at -23 and -25, it
    // is 4 dB times curvature_factor, so a sharper peak tolerates larger ripples on its flanks.
    const double c = (2.0 * L(q) - L(q - 1) - L(q + 1)) * settings_.curvature_factor / 2.0;

    // The base walks can return a point on the wrong side of q, for example q + 1 from j + 2 when
    // j = q - 1. The limits keep lb <= q <= rb.
    Point lb = std::min(left_base(q, c, tau), q);
    Point rb = std::max(right_base(q, c, tau), q);

    // The highest point between the bases need not be q; on equal levels the leftmost wins.
    Point peak = lb;
    for (Point j = lb + 1; j <= rb; ++j) {
        if (L(j) > L(peak)) {
            peak = j;
        }
    }
    // Measured before the bases move inward below, so the asymmetry test and the centre estimate
    // use the full flanks. Widths of 2 and 7 points count as wide because 7 > 3 * 2.
    const Point left_width = peak - lb;
    const Point right_width = rb - peak;
    const bool wide = left_width > 3 * right_width || right_width > 3 * left_width;

    // A base that lies higher than the other flank moves inward to that level.
    if (L(rb) > L(lb + 1) && lb + 1 < peak) {
        // Stops at the last flank point still below the other base. With the right base at -60 and
        // left flank levels -80, -70, -55, the left base moves from the -80 point to the -70
        // point.
        Point j = lb + 1;
        while (j < peak && L(j) < L(rb)) {
            ++j;
        }
        lb = j - 1;
    } else if (L(lb) > L(rb - 1) && rb - 1 > peak) {
        Point j = rb - 1;
        while (j > peak && L(j) < L(lb)) {
            --j;
        }
        rb = j + 1;
    }
    const double base_db = std::max(L(lb), L(rb));
    // Written as negated comparisons so that a NaN level or frequency rejects the peak.
    if (!(L(peak) - base_db > t1_) || !(f(rb) - f(lb) < max_base_span_hz_)) {
        return std::nullopt;
    }

    // Centre: midpoint of two flank points at the same level, w <= 2 points out.
    const Point w = std::min<Point>({left_width, right_width, 2});
    double centre_hz = f(peak);
    if (w > 0) {
        // The higher of the two points is used as it is, and the other flank is interpolated to
        // its level. Example with w = 1: peak 1000 Hz at -20 dB, a = 990 Hz at -30, b = 1010 Hz at
        // -40. The right flank reaches -30 at 1005 Hz, so the centre is 997.5 Hz.
        const Point a = peak - w;
        const Point b = peak + w;
        centre_hz =
            L(a) >= L(b) ? 0.5 * (f(a) + level_point(b, b - 1, L(a))) : 0.5 * (level_point(a, a + 1, L(b)) + f(b));
    }
    // A lopsided peak trusts its centre less. For a peak at 1000 Hz and a centre at 997.5 Hz the
    // result is 999.5 Hz when wide and 998.5 Hz otherwise.
    const double frequency_hz = wide ? 0.8 * f(peak) + 0.2 * centre_hz : 0.4 * f(peak) + 0.6 * centre_hz;
    return Accepted{{frequency_hz, L(peak), L(peak) - base_db}, rb};
}

// Route B: a strict local maximum that stands out within two or three points. The feet are found
// by walking down while the level does not rise, without regard to the band limits. The frequency
// is that of point q, with no interpolation and no limit on the base span.
std::optional<Accepted> Scan::isolated_peak(Point q) const {
    if (!(L(q) > L(q - 1) && L(q + 1) < L(q))) {
        return std::nullopt;
    }
    if (!(L(q) - L(q - 2) > t1_ || L(q) - L(q - 3) > t1_ || L(q) - L(q + 3) > t1_ || L(q) - L(q + 2) > t1_)) {
        return std::nullopt;
    }
    Point right = q;
    while (right < p_.count() && L(right + 1) <= L(right)) {
        ++right;
    }
    Point left = q;
    while (left > 2 && L(left - 1) <= L(left)) {
        --left;
    }
    const double foot_db = std::max(L(left), L(right));
    if (!(L(q) - foot_db > t1_)) {
        return std::nullopt;
    }
    return Accepted{{f(q), L(q), L(q) - foot_db}, right};
}

// Called once per scanned point that no other route accepted. A run opens at the first point above
// the floor and closes at the first point below it; a level equal to the floor changes nothing.
std::optional<Accepted> Scan::broad_rise(Point q, double floor_db) {
    if (!run_open_) {
        if (L(q) > floor_db) {
            open_run_at(q);
        }
        return std::nullopt;
    }
    if (!(L(q) < floor_db)) {
        return std::nullopt;
    }
    // Closed before the tests below, so a rejected run is dropped and the next one needs a new
    // point above the floor.
    run_open_ = false;
    const Point r0 = run_start_;
    Point top = r0;
    for (Point j = r0 + 1; j <= q; ++j) {
        if (L(j) > L(top)) {
            top = j;
        }
    }
    const double top_db = L(top);
    if (!(top_db - std::max(L(r0), L(q)) > settings_.run_threshold_db)) {
        return std::nullopt;
    }
    // The threshold was tested at the run's own ends. The feet now move outward while the level
    // does not rise, staying inside the band, so the reported prominence is at least the tested
    // one.
    Point right = q;
    while (right < e_ - 1 && L(right + 1) <= L(right)) {
        ++right;
    }
    Point left = r0;
    while (left > s_ + 1 && L(left - 1) <= L(left)) {
        --left;
    }
    if (!(f(right) - f(left) < max_base_span_hz_)) {
        return std::nullopt;
    }
    return Accepted{{f(top), top_db, top_db - std::max(L(left), L(right))}, right};
}

// The first and last point of the band, or nothing when the band is unusable.
struct BandPoints {
    Point start;
    Point end;
};

// Estimates each end from the spacing, counting from the middle of the spectrum, then corrects it
// point by point, the start only upward and the end only downward. Example: N = 9, spacing 100 Hz,
// f(1) = -400, so m = 5. A band of 150 to 250 Hz starts from points 6 and 8 (100 and 300 Hz), and
// both settle on point 7 (200 Hz).
std::optional<BandPoints> band_points(const SpectrumPoints& p, double band_low_hz, double band_high_hz) {
    const Point n = p.count();
    const double df = p.f(2) - p.f(1);
    if (!(df > 0.0) || !std::isfinite(df)) {
        return std::nullopt;
    }
    const double low_hz = std::max(band_low_hz, 0.0);
    const double high_hz = std::min(band_high_hz, p.f(n - 1));
    const auto m = static_cast<Point>(round_half_away(static_cast<double>(n) / 2.0));
    Point s = point_from(std::floor(low_hz / df) + static_cast<double>(m), n);
    while (s <= n && p.f(s) < low_hz) {
        ++s;
    }
    Point e = point_from(std::ceil(high_hz / df) + static_cast<double>(m), n);
    e = std::min(e, n);
    while (e >= 1 && p.f(e) > high_hz) {
        --e;
    }
    // Only the start is checked here. The end can come back below the start, which search_tones
    // handles as an empty band.
    if (s <= 0 || s > n) {
        return std::nullopt;
    }
    return BandPoints{s, e};
}

// Rows beyond kMaxTones are dropped, so the order of the rows decides which tones are reported.
void fill_result(std::span<ToneCandidate> rows, ToneSearchResult& result) {
    result.count = std::min(rows.size(), kMaxTones);
    for (std::size_t k = 0; k < result.count; ++k) {
        result.frequency_hz[k] = rows[k].frequency_hz;
        result.level_db[k] = rows[k].level_db;
        result.prominence_db[k] = rows[k].prominence_db;
    }
}

}  // namespace

ToneSearchResult search_tones(const DbSpectrum& spectrum, double rbw_hz, double band_low_hz, double band_high_hz,
                              const ToneSearchSettings& settings, ToneSearchWork& work) {
    ToneSearchResult result;
    const SpectrumPoints p(spectrum);
    // band_points reads points 2 and N - 1, so very short spectra leave first. The negated
    // comparison also turns away NaN limits.
    if (p.count() < 3 || !(band_high_hz >= band_low_hz + 100.0)) {
        return result;
    }
    const std::optional<BandPoints> band = band_points(p, band_low_hz, band_high_hz);
    if (!band) {
        return result;
    }
    const Point s = band->start;
    const Point e = band->end;
    const double t1 = settings.scan_rise_db;

    if (e < s + 6) {
        // Too few points for the scan: the band's strongest point.
        if (e < s) {
            return result;
        }
        Point top = s;
        for (Point j = s + 1; j <= e; ++j) {
            if (p.L(j) > p.L(top)) {
                top = j;
            }
        }
        // The prominence here is the drop to the higher band end, so it is 0 when the top is an
        // end point. No threshold applies on this path.
        work.table[0] = {p.f(top), p.L(top), std::min(p.L(top) - p.L(s), p.L(top) - p.L(e))};
        fill_result(std::span(work.table).first(1), result);
        result.second_count = 1;
        result.second_frequency_hz[0] = p.f(top);
        result.candidates = 1;
        return result;
    }

    // The scan starts where the band first rises t1 above the minimum of its lower half.
    const Point middle = (s + e) / 2;
    double lowest_db = p.L(s);
    for (Point j = s + 1; j <= middle; ++j) {
        lowest_db = min_ignoring_nan(lowest_db, p.L(j));
    }
    Point start = s;
    // Unlike the minimum, the start is sought over the whole band. With a minimum of -90 dB and t1
    // = 6, it is the first point above -84 dB.
    while (start <= e && !(p.L(start) > lowest_db + t1)) {
        ++start;
    }
    if (start > e) {
        result.frequency_hz[0] = kNoScanFrequency_hz;
        result.level_db[0] = kNoScanLevel_db;
        result.prominence_db[0] = kNoScanLevel_db;
        result.second_frequency_hz[0] = kNoScanFrequency_hz;
        return result;
    }

    Scan scan(p, rbw_hz, s, e, settings);
    const double alpha = settings.floor_smoothing;
    double floor_db = (p.L(start) + p.L(start + 1) + p.L(start + 2)) / 3.0;
    if (p.L(start + 3) > floor_db) {
        scan.open_run_at(start + 3);
    }
    std::size_t rows = 0;
    // sharp_peak looks up to ten points past q, and the margin of 12 keeps those reads within the
    // spectrum.
    const Point last = std::min(e - 5, p.count() - 12);
    for (Point q = start + 3; q <= last; ++q) {
        // Exponential smoothing: with alpha = 0.1, a floor of -80 and a level of -70 give -79. The
        // floor already includes point q when broad_rise compares the two.
        floor_db = (1.0 - alpha) * floor_db + alpha * p.L(q);
        if (rows == kMaxToneCandidates) {
            break;
        }
        // A sharp shape whose peak is rejected goes on to the broad route, not to isolated_peak.
        std::optional<Accepted> accepted = scan.sharp_shape(q) ? scan.sharp_peak(q) : scan.isolated_peak(q);
        if (!accepted) {
            accepted = scan.broad_rise(q, floor_db);
        }
        if (accepted) {
            work.table[rows++] = accepted->candidate;
            scan.close_run();
            // Resume after the peak's right base, carrying the floor over the skipped points.
            for (; q < accepted->resume; ++q) {
                floor_db = (1.0 - alpha) * floor_db + alpha * p.L(q + 1);
            }
        }
    }
    // Taken before the filter and the sort, which rewrite the table in place, so the second list
    // keeps scan order and includes candidates the filter removes.
    result.candidates = rows;
    result.second_count = std::min(rows, kMaxTones);
    for (std::size_t k = 0; k < result.second_count; ++k) {
        result.second_frequency_hz[k] = work.table[k].frequency_hz;
    }

    std::span<ToneCandidate> table = std::span(work.table).first(rows);
    // A value of zero or less turns the filter off. With the strongest at -20 dB and a limit of
    // 30, a candidate at -50 stays and one at -51 goes.
    if (settings.keep_within_db > 0.0 && rows > 0) {
        double strongest_db = table[0].level_db;
        for (const ToneCandidate& c : table) {
            strongest_db = max_ignoring_nan(strongest_db, c.level_db);
        }
        std::size_t kept = 0;
        for (const ToneCandidate& c : table) {
            if (strongest_db - c.level_db <= settings.keep_within_db) {
                table[kept++] = c;
            }
        }
        table = table.first(kept);
    }
    // Sort keys of -1, 0 and 1 become columns 1, 2 and 3, passed on negated. A key outside that
    // range, or NaN, leaves the rows in scan order.
    const double key = settings.sort_key + 2.0;
    if (key >= 1.0 && key < 4.0) {
        sort_rows_by_column(table, -static_cast<int>(key), work.scratch);
    }
    fill_result(table, result);
    return result;
}

}  // namespace fmana
