// Scalar helpers of the discriminator: a four-quadrant arctangent that is
// defined for every input, and the infinity test.
#pragma once

#include <cmath>
#include <limits>
#include <numbers>

namespace fmana {

/// True when value is +infinity or -infinity.
[[nodiscard]] inline bool is_infinite(double value) {
    return value == std::numeric_limits<double>::infinity() || value == -std::numeric_limits<double>::infinity();
}

/// Angle of the point (x, y) in rad, in (-pi, pi]. NaN when either is NaN;
/// both infinite: the angle of (+-1, +-1) with their signs; x = 0 (either
/// sign): pi/2, -pi/2 or 0 by the sign of y, so (0, 0) is 0.
[[nodiscard]] inline double robust_atan2(double y, double x) {
    if (std::isnan(y) || std::isnan(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (is_infinite(y) && is_infinite(x)) {
        return std::atan2(y > 0.0 ? 1.0 : -1.0, x > 0.0 ? 1.0 : -1.0);
    }
    if (x == 0.0) {
        return y > 0.0 ? std::numbers::pi / 2.0 : (y < 0.0 ? -std::numbers::pi / 2.0 : 0.0);
    }
    const double angle = std::atan2(y, x);
    // atan2(-0, x < 0) is -pi; the half-open range keeps +pi.
    return angle == -std::numbers::pi ? std::numbers::pi : angle;
}

}  // namespace fmana
