// SPDX-License-Identifier: Apache-2.0
// Decimating FIR filter for a complex (I/Q) signal with real taps, carrying
// its history from one block to the next. It computes only the kept outputs,
// like FirDecimator, but filters both branches in one pass: the two share
// every tap and every load, and an I/Q pair fills one vector register.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <span>

namespace fmana {

class IqDecimator {
public:
    static constexpr std::size_t kMaxTaps = 64;
    static constexpr std::size_t kMaxBlock = 512;  ///< input samples per process() call

    /// taps: up to kMaxTaps coefficients h[0..L-1] (y[t] = Σ h[k]·x[t-k]),
    /// symmetric (h[k] = h[L-1-k]: the filter uses the first half only);
    /// factor: one output kept in factor (>= 1), the first at the first input.
    IqDecimator(std::span<const double> taps, std::size_t factor);

    /// Filters input (at most kMaxBlock samples, preceded by the history) into
    /// out and returns the number written: the samples at positions phase,
    /// phase + factor, ... of the input stream (zero before its start).
    std::size_t process(std::span<const std::complex<double>> input, std::span<std::complex<double>> out);

private:
    std::array<double, kMaxTaps> reversed_{};  // taps in time order of the input window
    std::size_t length_;
    std::size_t factor_;
    std::size_t next_ = 0;  // position in the next input of the next kept sample
    // History (length - 1 samples) followed by the current input.
    std::array<std::complex<double>, kMaxTaps - 1 + kMaxBlock> window_{};
};

}  // namespace fmana
