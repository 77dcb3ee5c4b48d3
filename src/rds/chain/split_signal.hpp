// SPDX-License-Identifier: Apache-2.0
// A signal held in two consecutive pieces (the engine keeps the multiplex
// signal for the RDS chain as its first 32768 samples in one array and the
// rest in another).
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

namespace fmana {

struct SplitSignal {
    std::span<const double> first;
    std::span<const double> second;

    [[nodiscard]] std::size_t size() const { return first.size() + second.size(); }
    /// Sample i (from 0), read from the piece that holds it; i < size().
    [[nodiscard]] double operator[](std::size_t i) const {
        return i < first.size() ? first[i] : second[i - first.size()];
    }
    /// Copies samples from..from+out.size()-1 into out (all within size()).
    void copy(std::size_t from, std::span<double> out) const {
        const std::size_t in_first = from < first.size() ? std::min(out.size(), first.size() - from) : 0;
        std::copy_n(first.begin() + static_cast<std::ptrdiff_t>(std::min(from, first.size())), in_first, out.begin());
        if (in_first == out.size()) {
            return;
        }
        const std::size_t rest_from = from + in_first - first.size();
        std::copy_n(second.begin() + static_cast<std::ptrdiff_t>(rest_from), out.size() - in_first,
                    out.begin() + static_cast<std::ptrdiff_t>(in_first));
    }
};

}  // namespace fmana
