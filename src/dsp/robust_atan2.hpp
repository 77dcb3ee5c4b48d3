// SPDX-License-Identifier: Apache-2.0
// Scalar helpers of the discriminator: a four-quadrant arctangent that is
// defined for every input, and the infinity test.
#pragma once

#include "dsp/tables/atan_series.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>

namespace fmana {

/// True when value is +infinity or -infinity.
[[nodiscard]] inline bool is_infinite(double value) {
    return value == std::numeric_limits<double>::infinity() || value == -std::numeric_limits<double>::infinity();
}

/// Q(s) of atan_series.hpp by Horner's rule, written out so that loops
/// over samples that call it stay simple enough to vectorise.
template <std::size_t... K>
[[nodiscard]] inline double atan_series(double s, std::index_sequence<K...> /*terms*/) {
    double q = 0.0;
    ((q = q * s + kAtanSeries[kAtanSeries.size() - 1 - K]), ...);
    return q;
}

/// Angle of (x, y) in rad, in (-pi, pi], within 1e-15 rad of the exact
/// angle, for finite x and y not both zero; NaN for (0, 0) and for two
/// infinities, which robust_atan2 handles. The discriminator calls it once per
/// sample, so it avoids the library's general atan2: the ratio of the smaller
/// to the larger magnitude is reduced to |u| <= tan(pi/8), with
/// atan(t) = pi/4 + atan((t - 1)/(t + 1)) above it, and the polynomial of
/// atan_series.hpp takes it from there; octant symmetries give the rest.
[[nodiscard]] inline double arctangent_finite(double y, double x) {
    constexpr double kTanPiOver8 = 0.41421356237309504880;
    constexpr double kPi = std::numbers::pi;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool steep = ay > ax;  // angle above pi/4 from the x axis
    const double larger = steep ? ay : ax;
    const double smaller = steep ? ax : ay;
    const bool upper = smaller > kTanPiOver8 * larger;
    // Both halved (exactly) above 2^1000, so that their sum cannot overflow.
    const double halve = larger > 0x1p1000 ? 0.5 : 1.0;
    const double a = smaller * halve;
    const double b = larger * halve;
    const double u = (upper ? a - b : a) / (upper ? a + b : b);
    const double s = u * u;
    const double q = atan_series(s, std::make_index_sequence<kAtanSeries.size()>{});
    double angle = u + u * (s * q);
    angle = upper ? angle + kPi / 4.0 : angle;
    angle = steep ? kPi / 2.0 - angle : angle;
    angle = x < 0.0 ? kPi - angle : angle;
    return y < 0.0 ? -angle : angle;  // y = -0 keeps +pi for x < 0
}

/// Angle of the point (x, y) in rad, in (-pi, pi]. NaN when either is NaN;
/// both infinite: the angle of (+-1, +-1) with their signs; x = 0 (either
/// sign): pi/2, -pi/2 or 0 by the sign of y, so (0, 0) is 0.
[[nodiscard]] inline double robust_atan2(double y, double x) {
    if (std::isfinite(x) && std::isfinite(y) && x != 0.0) [[likely]] {
        return arctangent_finite(y, x);
    }
    if (std::isnan(y) || std::isnan(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (is_infinite(y) && is_infinite(x)) {
        return std::atan2(y > 0.0 ? 1.0 : -1.0, x > 0.0 ? 1.0 : -1.0);
    }
    if (x == 0.0) {
        return y > 0.0 ? std::numbers::pi / 2.0 : (y < 0.0 ? -std::numbers::pi / 2.0 : 0.0);
    }
    const double angle = std::atan2(y, x);  // one of them infinite
    return angle == -std::numbers::pi ? std::numbers::pi : angle;
}

}  // namespace fmana
