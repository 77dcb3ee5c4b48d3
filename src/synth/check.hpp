// SPDX-License-Identifier: Apache-2.0
// Argument checks of the generator: each throws std::invalid_argument with a
// message that names the field.
#pragma once

#include <fmana/number_text.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

namespace fmana::synth::detail {

inline void require(bool condition, const std::string& message) {
    if (!condition) {
        throw std::invalid_argument(message);
    }
}

inline void require_finite(double value, const char* name) {
    require(std::isfinite(value), std::string(name) + " must be a finite number");
}

inline void require_positive(double value, const char* name) {
    require(std::isfinite(value) && value > 0.0, std::string(name) + " must be a positive finite number");
}

inline void require_non_negative(double value, const char* name) {
    require(std::isfinite(value) && value >= 0.0, std::string(name) + " must be a finite number >= 0");
}

/// The largest number of samples generated at once (100 s at 639375 Hz is 64 M).
inline constexpr double kMaxSamples = 67108864.0;

}  // namespace fmana::synth::detail
