// SPDX-License-Identifier: Apache-2.0
// Point access for the tone measurements. The peak and region walks look a
// few points past where they stand; every index is clamped to 1..N, so a walk
// that reaches either end of the spectrum reads the end point again instead
// of memory outside it (the spectrum behaves as if continued flat).
#pragma once

#include "tones/tone_types.hpp"

#include <algorithm>
#include <cstddef>

namespace fmana::tone_detail {

/// Signed, 1-based point number, as the measurement walks count.
using Point = std::ptrdiff_t;

class SpectrumPoints {
public:
    explicit SpectrumPoints(const DbSpectrum& spectrum)
        : frequency_(spectrum.frequency_hz.data()),
          level_(spectrum.level_db.data()),
          count_(static_cast<Point>(spectrum.points())) {}

    /// N. The accessors require N >= 1.
    [[nodiscard]] Point count() const { return count_; }
    [[nodiscard]] Point clamp(Point j) const { return std::clamp<Point>(j, 1, count_); }
    [[nodiscard]] double f(Point j) const { return frequency_[static_cast<std::size_t>(clamp(j) - 1)]; }
    [[nodiscard]] double L(Point j) const { return level_[static_cast<std::size_t>(clamp(j) - 1)]; }

private:
    const double* frequency_;
    const double* level_;
    Point count_;
};

/// A point number from a real-valued expression (floor/ceil of f/df plus an
/// offset), limited to [-1, limit + 1] so a huge or NaN value cannot overflow
/// the conversion; NaN gives -1.
[[nodiscard]] inline Point point_from(double value, Point limit) {
    if (!(value >= -1.0)) {
        return -1;
    }
    if (value > static_cast<double>(limit + 1)) {
        return limit + 1;
    }
    return static_cast<Point>(value);
}

}  // namespace fmana::tone_detail
