// SPDX-License-Identifier: Apache-2.0
// Hann windows w(k) = sin²(π (k + 1/2) / N), computed once per length: a
// block analysis uses a few lengths over and over, and the sines would
// otherwise cost more than the sums they weight.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace fmana {

class HannWindows {
public:
    /// The window of length samples (kept until kSlots other lengths were asked for).
    [[nodiscard]] std::span<const double> get(std::size_t length) {
        for (const std::vector<double>& window : windows_) {
            if (window.size() == length && length > 0) {
                return window;
            }
        }
        std::vector<double>& window = windows_[next_];
        next_ = (next_ + 1) % kSlots;
        window.resize(length);
        for (std::size_t k = 0; k < length; ++k) {
            const double s = std::sin(std::numbers::pi * (static_cast<double>(k) + 0.5) / static_cast<double>(length));
            window[k] = s * s;
        }
        return window;
    }

private:
    static constexpr std::size_t kSlots = 4;
    std::array<std::vector<double>, kSlots> windows_;
    std::size_t next_ = 0;
};

}  // namespace fmana
