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
        for (std::size_t k = 0; k < out.size(); ++k) {
            out[k] = (*this)[from + k];
        }
    }
};

}  // namespace fmana
