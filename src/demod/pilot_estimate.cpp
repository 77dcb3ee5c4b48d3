// SPDX-License-Identifier: Apache-2.0
#include "demod/pilot_estimate.hpp"

#include "dsp/oscillator.hpp"

#include "common/numeric.hpp"
#include "dsp/line_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace fmana {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPilotAngularFrequency = 119380.52083641214;  // 2 pi 19000 rad/s
constexpr std::size_t kTrackedSamples = 2000;                  // phase track: the last 2000 of the window
constexpr std::size_t kEarliestTrackStart = 500;               // after the filter has settled
constexpr double kJumpThreshold_rad = 3.041592653589793;       // pi - 0.1: a branch cut of atan
constexpr std::size_t kShortSegment = 500;                     // a first segment this short is not fitted
constexpr double kMaxOffset_hz = 300.0;
constexpr double kMinPowerRatio = 0.03;                       // pilot power against the sum signal's
constexpr double kMaxPhaseVariance = 1.0471975511965976;      // pi/3
constexpr double kMaxResidualSpread_rad = 2.641592653589793;  // pi - 0.5

// atan of the phasor; +-pi/2 (or NaN for 0/0) where the in-phase part is 0.
double phasor_phase(double in_phase, double quadrature) {
    return std::atan(quadrature / in_phase);
}

// Adds pi when the segment's mean phasor lies in the left half-plane, with
// the sign of its quadrature part.
double quadrant_correction(double sum_in_phase, double sum_quadrature) {
    if (sum_in_phase >= 0.0) {
        return 0.0;
    }
    return sum_quadrature > 0.0 ? kPi : -kPi;
}

// Angle of the sum of the phasor's points; 0 for a zero sum.
double mean_phasor_angle(std::span<const double> in_phase, std::span<const double> quadrature) {
    double sum_i = 0.0;
    double sum_q = 0.0;
    for (std::size_t k = 0; k < in_phase.size(); ++k) {
        sum_i += in_phase[k];
        sum_q += quadrature[k];
    }
    return sum_i == 0.0 && sum_q == 0.0 ? 0.0 : std::atan2(sum_q, sum_i);
}

// Turns the phasor by -angle_rad in place.
void rotate_phasor(std::span<double> in_phase, std::span<double> quadrature, double angle_rad) {
    const double c = std::cos(angle_rad);
    const double s = std::sin(angle_rad);
    for (std::size_t k = 0; k < in_phase.size(); ++k) {
        const double i = in_phase[k];
        const double q = quadrature[k];
        in_phase[k] = i * c + q * s;
        quadrature[k] = q * c - i * s;
    }
}

struct SegmentFit {
    double slope = std::numeric_limits<double>::quiet_NaN();
    double mean_residual = std::numeric_limits<double>::quiet_NaN();
    double spread = 0.0;  // largest minus smallest residual
};

// Fits entries 1..m of a segment; the residual of entry i is taken at
// time_of(i). With m < 1 only the fit's (NaN) values come back.
template <typename TimeOf>
SegmentFit fit_segment(std::span<const double> time_s, std::span<const double> phase_rad, std::size_t m,
                       TimeOf time_of) {
    SegmentFit fit;
    const LineFit line = line_fit(time_s.subspan(1, m), phase_rad.subspan(1, m));
    fit.slope = line.slope;
    if (m == 0) {
        fit.mean_residual = line.intercept;
        return fit;
    }
    double sum = 0.0;
    double lowest = phase_rad[1] - line.slope * time_of(1);
    double highest = lowest;
    for (std::size_t i = 1; i <= m; ++i) {
        const double r = phase_rad[i] - line.slope * time_of(i);
        sum += r;
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    fit.mean_residual = sum / static_cast<double>(m);
    fit.spread = highest - lowest;
    return fit;
}

}  // namespace

double pilot_filter_delay(const PilotDelayTable& table, double offset_hz) {
    const std::span<const double> d(table.delay_samples);
    const double position = std::fabs(offset_hz) / table.step_hz;  // entry j lies at position j
    if (!(position > 1.0)) {
        return d.front();
    }
    if (position >= static_cast<double>(d.size())) {
        return d.back();
    }
    const auto j = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(j);
    return d[j - 1] + (d[j] - d[j - 1]) * fraction;
}

PilotEstimate estimate_pilot(std::span<const double> x, const PilotFilter& filter, const PilotSettings& settings,
                             PilotWork& work) {
    PilotEstimate estimate;
    const double fs = settings.rate_hz;
    const std::size_t window = std::min(x.size(), PilotWork::kWindow);
    if (window == 0) {
        return estimate;
    }

    // The pilot mixed to 0 Hz, then low-passed: fi, fq (index k-1 holds sample k).
    carrier_wave(kPilotAngularFrequency / (2.0 * std::numbers::pi), fs, 0.0, std::span(work.in_phase).first(window),
                 std::span(work.quadrature).first(window));
    for (std::size_t k = 0; k < window; ++k) {
        work.in_phase[k] *= x[k];
        work.quadrature[k] *= x[k];
    }
    const std::span<double> fi = biquad_cascade(filter.sections, std::span(work.in_phase).first(window),
                                                std::span(work.spare_in_phase).first(window));
    const std::span<double> fq = biquad_cascade(filter.sections, std::span(work.quadrature).first(window),
                                                std::span(work.spare_quadrature).first(window));
    const auto Fi = [&](std::size_t k) { return fi[k - 1]; };  // 1-based, as the track below counts
    const auto Fq = [&](std::size_t k) { return fq[k - 1]; };

    const std::size_t L = window;
    std::size_t s = L > kTrackedSamples + kEarliestTrackStart ? L - kTrackedSamples : kEarliestTrackStart;
    if (L < s) {
        return estimate;  // too short to have settled
    }
    while (Fi(s) == 0.0 && s < L) {
        ++s;
    }

    // The arctangent has its branch cut where the in-phase part is 0: a
    // steady pilot whose phasor sits there would flip between +-pi/2 from
    // sample to sample and fail the stability test. The phasor is turned so
    // that its mean over the track lies on the positive real axis, and the
    // turn is added back to the phase found.
    const double turn_rad = mean_phasor_angle(fi.subspan(s - 1, L - s + 1), fq.subspan(s - 1, L - s + 1));
    rotate_phasor(fi.subspan(s - 1), fq.subspan(s - 1), turn_rad);

    std::fill(work.first_time_s.begin(), work.first_time_s.end(), 0.0);
    std::fill(work.first_phase_rad.begin(), work.first_phase_rad.end(), 0.0);
    std::fill(work.second_time_s.begin(), work.second_time_s.end(), 0.0);
    std::fill(work.second_phase_rad.begin(), work.second_phase_rad.end(), 0.0);

    double previous = phasor_phase(Fi(s), Fq(s));
    std::size_t points = 0;
    double power_sum = 0.0;
    double phase_sum = 0.0;
    double phase_square_sum = 0.0;
    std::size_t j1 = 0;  // first and second branch-cut jump; 0: none
    std::size_t j2 = 0;
    double jump_offset = 0.0;
    double first_sum_i = 0.0;
    double first_sum_q = 0.0;
    double second_sum_i = 0.0;
    double second_sum_q = 0.0;
    for (std::size_t k = s + 1; k <= L; ++k) {
        if (Fi(k) == 0.0) {
            continue;
        }
        ++points;
        power_sum += Fi(k) * Fi(k) + Fq(k) * Fq(k);
        const double phi = phasor_phase(Fi(k), Fq(k));
        if (std::fabs(phi - previous) > kJumpThreshold_rad) {
            if (j1 == 0) {
                j1 = k;
                jump_offset = phi > previous ? kPi : -kPi;
            } else if (j2 == 0) {
                j2 = k;
            }
        }
        const double t_s = static_cast<double>(k - 1) / fs;
        if (j1 == 0) {
            if (k - s <= PilotWork::kSegment) {
                work.first_time_s[k - s] = t_s;
                work.first_phase_rad[k - s] = phi;
            }
            first_sum_i += Fi(k);
            first_sum_q += Fq(k);
        } else if (j2 == 0) {
            if (k - j1 + 1 <= PilotWork::kSegment) {
                work.second_time_s[k - j1 + 1] = t_s;
                work.second_phase_rad[k - j1 + 1] = phi;
            }
            second_sum_i += Fi(k);
            second_sum_q += Fq(k);
        }
        phase_sum += phi;
        phase_square_sum += phi * phi;
        previous = phi;
    }

    // Entries counted from 1; m is clamped to what a segment holds.
    const auto entries = [](std::size_t from, std::size_t to) {
        return to > from + 1 ? std::min(to - from - 1, PilotWork::kSegment) : std::size_t{0};
    };
    const double mean_phase = phase_sum / static_cast<double>(points);
    SegmentFit fit;
    double phase_rad = 0.0;
    if (j1 == 0) {
        // No jump: the whole track, each point taken at the following sample's time.
        const std::size_t m = entries(s, L);
        fit = fit_segment(work.first_time_s, work.first_phase_rad, m,
                          [&](std::size_t i) { return static_cast<double>(s + i) / fs; });
        phase_rad = m == 0 ? fit.mean_residual : fit.mean_residual + quadrant_correction(first_sum_i, first_sum_q);
    } else if (j1 - s > kShortSegment) {
        const std::size_t m = entries(s, j1);
        fit = fit_segment(work.first_time_s, work.first_phase_rad, m,
                          [&](std::size_t i) { return work.first_time_s[i]; });
        phase_rad = (m == 0 ? mean_phase : fit.mean_residual) + quadrant_correction(first_sum_i, first_sum_q);
    } else {
        const std::size_t m = entries(j1, j2 != 0 ? j2 : L);
        fit = fit_segment(work.second_time_s, work.second_phase_rad, m,
                          [&](std::size_t i) { return work.second_time_s[i]; });
        phase_rad =
            (m == 0 ? mean_phase : fit.mean_residual) + quadrant_correction(second_sum_i, second_sum_q) - jump_offset;
    }
    // The phase falls by 2 pi per second and hertz the pilot lies above 19 kHz.
    // Without a fitted line (too few points) phase and offset stay 0 rather
    // than NaN; an offset beyond 300 Hz is reported as measured.
    const double offset_hz = fit.slope / (2.0 * kPi);
    if (std::isfinite(phase_rad)) {
        estimate.phase_rad = phase_rad + turn_rad;
    }
    if (std::isfinite(offset_hz)) {
        estimate.offset_hz = offset_hz;
    }
    if (!(std::fabs(offset_hz) <= kMaxOffset_hz)) {
        return estimate;  // no usable pilot
    }

    // The phase seen through the filter is that of dr samples earlier.
    const double delay = round_half_away(pilot_filter_delay(*filter.delay, offset_hz));
    estimate.phase_rad += 2.0 * kPi * offset_hz * (delay - 1.0) / fs;

    // Mixing leaves half the pilot's amplitude in the phasor; the filter's DC
    // gain is divided out, so a pilot of peak deviation a reads a^2/4.
    const double power_hz2 = power_sum / static_cast<double>(points) / (filter.dc_gain * filter.dc_gain);
    estimate.power_hz2 = power_hz2;

    if (!settings.force_stereo) {
        if (power_hz2 < kMinPowerRatio * settings.sum_power_hz2) {
            return estimate;
        }
        const double variance = phase_square_sum / static_cast<double>(points) - mean_phase * mean_phase;
        if (variance > kMaxPhaseVariance && fit.spread > kMaxResidualSpread_rad) {
            return estimate;
        }
    }
    estimate.stereo = true;
    return estimate;
}

}  // namespace fmana
