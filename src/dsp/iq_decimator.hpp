// SPDX-License-Identifier: Apache-2.0
// Decimating FIR filter for a complex (I/Q) signal with real taps, carrying
// its history from one block to the next. It computes only the kept outputs,
// like FirDecimator, but filters both branches in one pass: the two share
// every tap and every load, and an I/Q pair fills one vector register.
#pragma once

#include "dsp/decimator_settings.hpp"

#include <array>
#include <complex>
#include <cstddef>
#include <span>

namespace fmana {

class IqDecimator {
public:
    static constexpr std::size_t kMaxTaps = 64;
    static constexpr std::size_t kMaxBlock = 512;  ///< input samples per process() call

    /// Up to kMaxTaps taps (more are cut), symmetric (h[k] = h[L-1-k]: the
    /// filter uses the first half only), copied; one output kept in factor,
    /// the first at the first input.
    explicit IqDecimator(const DecimatorSettings& settings);

    /// Zero history: the next input is the start of a signal.
    void reset();

    /// Position in the next input of the next sample to keep (0 .. factor - 1).
    [[nodiscard]] std::size_t phase() const { return next_; }
    [[nodiscard]] std::size_t factor() const { return factor_; }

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
