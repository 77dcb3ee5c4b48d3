// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/stream_front_end.hpp"
#include "rds/code/multiplex_rate.hpp"
#include "rds/code/rds_tables.hpp"
#include "rds/code/rds_types.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A copy of our own: std::polar takes it by reference, and the standard's
// inline constant would then be exported from the library.
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr std::size_t kSecondDecimation = 4;

DecimatorSettings first_stage(std::size_t decimation) {
    return {
        .taps = decimation == 5 ? std::span<const double>(kRdsFirstStage41) : std::span<const double>(kRdsFirstStage21),
        .factor = decimation == 0 ? 1 : decimation};
}

}  // namespace

RdsStreamFrontEnd::RdsStreamFrontEnd(double rate_hz)
    : decimation_(rds_first_decimation(rate_hz)),
      first_(first_stage(decimation_)),
      second_({.taps = kRdsSecondStage61, .factor = kSecondDecimation}),
      pilot_first_(first_stage(decimation_)),
      pilot_second_({.taps = kRdsSecondStage61, .factor = kSecondDecimation}) {
    if (decimation_ == 0) {
        return;
    }
    baseband_rate_hz_ = rate_hz / static_cast<double>(decimation_ * kSecondDecimation);
    omega_ = kTwoPi * (kRdsSubcarrier_hz / 3.0) / rate_hz;
    for (std::size_t k = 0; k < kStep; ++k) {
        table_[k] = std::polar(kSqrt2, -3.0 * omega_ * static_cast<double>(k));
        pilot_table_[k] = std::polar(1.0, -omega_ * static_cast<double>(k));
    }
}

std::size_t RdsStreamFrontEnd::process(std::span<const double> multiplex,
                                       std::span<std::complex<double>, kMaxOutput> out,
                                       std::span<std::complex<double>, kMaxOutput> pilot) {
    if (decimation_ == 0) {
        return 0;
    }
    const std::size_t n = std::min(multiplex.size(), kStep);
    // The oscillators from their phases at this step's first sample, turned
    // by the tables: no sample depends on the one before, so the loops vectorise.
    const double c3 = std::cos(3.0 * phase_);
    const double s3 = -std::sin(3.0 * phase_);
    for (std::size_t k = 0; k < n; ++k) {
        const double osc_re = c3 * table_[k].real() - s3 * table_[k].imag();
        const double osc_im = c3 * table_[k].imag() + s3 * table_[k].real();
        const double x = std::isfinite(multiplex[k]) ? multiplex[k] : 0.0;  // a bad sample must not poison the filters
        mixed_[k] = {x * osc_re, x * osc_im};
    }
    const std::size_t m1 = first_.process(std::span(mixed_).first(n), stage1_);
    const std::size_t m = second_.process(std::span(stage1_).first(m1), out);

    const double c1 = std::cos(phase_);
    const double s1 = -std::sin(phase_);
    for (std::size_t k = 0; k < n; ++k) {
        const double osc_re = c1 * pilot_table_[k].real() - s1 * pilot_table_[k].imag();
        const double osc_im = c1 * pilot_table_[k].imag() + s1 * pilot_table_[k].real();
        const double x = std::isfinite(multiplex[k]) ? multiplex[k] : 0.0;
        mixed_[k] = {x * osc_re, x * osc_im};
    }
    const std::size_t p1 = pilot_first_.process(std::span(mixed_).first(n), stage1_);
    pilot_second_.process(std::span(stage1_).first(p1), pilot);
    phase_ = std::remainder(phase_ + omega_ * static_cast<double>(n), kTwoPi);
    return m;
}

}  // namespace fmana
