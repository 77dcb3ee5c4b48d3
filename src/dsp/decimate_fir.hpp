// SPDX-License-Identifier: Apache-2.0
// Decimating FIR filter that carries its history and phase from one block of
// input to the next. Only the kept outputs are computed (the polyphase form:
// one dot product per kept sample).
#pragma once

#include "dsp/decimator_settings.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace fmana {

class FirDecimator {
public:
    static constexpr std::size_t kMaxTaps = 128;

    /// Up to kMaxTaps taps (more are cut), any factor; zero history, phase 1.
    explicit FirDecimator(const DecimatorSettings& settings);

    /// Zero history, phase 1: the next block is a first block.
    void reset();

    /// Carried state of a previous block. history: the last input values of
    /// that block, oldest first; fewer than L-1 values leave the older ones
    /// zero, more keep only the last L-1. phase: position (from 1) in the next
    /// input of the next sample to keep; values outside 1..factor (NaN
    /// included) mean 1.
    void set_state(std::span<const double> history, double phase);

    /// The last L-1 input values, oldest first.
    [[nodiscard]] std::span<const double> history() const { return {history_.data(), history_length()}; }
    [[nodiscard]] std::size_t history_length() const { return taps_.size() - 1; }
    /// Position (from 1) in the next input of the next sample to keep, 1..factor.
    [[nodiscard]] std::size_t phase() const { return phase_; }
    [[nodiscard]] std::size_t factor() const { return factor_; }

    /// Number of outputs that process() writes for input_count inputs.
    [[nodiscard]] std::size_t output_count(std::size_t input_count) const;

    /// Filters input (preceded by the history) and writes the samples at
    /// positions phase, phase + factor, ... of input into out, which must hold
    /// output_count(input.size()) values and must not overlap input. Updates
    /// the history and the phase; returns the number written.
    std::size_t process(std::span<const double> input, std::span<double> out);

private:
    std::span<const double> taps_;
    std::array<double, kMaxTaps> reversed_{};  // taps in time order of the input window
    std::array<double, kMaxTaps - 1> history_{};
    std::size_t factor_;
    std::size_t phase_ = 1;
};

}  // namespace fmana
