// SPDX-License-Identifier: Apache-2.0
#include "common/numeric.hpp"

#include <cmath>
#include <limits>

namespace fmana {

// Scalar functions without shared state, each settling the inputs its formula cannot take (zero,
// NaN, infinity) before computing. Rounding picks floor or ceil by sign, so -2.5 gives ceil(-3.0)
// = -3.
double round_half_away(double x) {
    return x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

double fix(double x) {
    return x < 0.0 ? std::ceil(x) : std::floor(x);
}

// The sign is dropped by fabs, so a negative x gives the logarithm of its magnitude.
double log2_exact(double x) {
    if (std::isnan(x)) {
        return x;
    }
    if (x == 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    if (std::isinf(x)) {
        return std::numeric_limits<double>::infinity();
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(x), &exponent);  // 0.5 <= fraction < 1
    // A power of two skips std::log and its rounding: 8 is 0.5 * 2^4, giving exactly 3.
    if (fraction == 0.5) {
        return static_cast<double>(exponent - 1);
    }
    return std::log(fraction) / std::log(2.0) + static_cast<double>(exponent);
}

double hypot(double a, double b) {
    // Tested before infinity, so a NaN beside an infinite operand still gives NaN.
    if (std::isnan(a) || std::isnan(b)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double abs_a = std::fabs(a);
    const double abs_b = std::fabs(b);
    const double p = abs_a > abs_b ? abs_a : abs_b;
    const double q = abs_a > abs_b ? abs_b : abs_a;
    // Keeps 0/0 and inf/inf out of the division below.
    if (q == 0.0 || p == 0.0 || std::isinf(p)) {
        return p;
    }
    // r is at most 1, so its square cannot overflow: 3 and 4 give r = 0.75 and 4 * 1.25 = 5.
    const double r = q / p;
    return p * std::sqrt(1.0 + r * r);
}

// Two NaN operands give NaN.
double min_ignoring_nan(double a, double b) {
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return b < a ? b : a;
}

double max_ignoring_nan(double a, double b) {
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return b > a ? b : a;
}

double db_from_power(double power) {
    return 10.0 * std::log10(power);
}

double power_from_db(double level_db) {
    return std::pow(10.0, level_db / 10.0);
}

}  // namespace fmana
