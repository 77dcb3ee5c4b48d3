// Recovery of the suppressed 57 kHz RDS carrier from the multiplex signal:
// a Costas loop (arctangent phase detector on low-pass filtered I and Q, so
// the data's sign drops out) run twice: once to measure the frequency, once
// at that frequency to measure the phase.
#pragma once

#include "rds/split_signal.hpp"

namespace fmana {

struct CarrierEstimate {
    double offset_hz = 0.0;  ///< carrier frequency minus 57000 Hz
    double phase_rad = 0.0;  ///< phase at the first sample, modulo pi (the data's sign is not known)
};

class RdsCarrierPll {
public:
    /// Samples the frequency pass runs for, the samples it lets the loop
    /// settle before measuring, and the length of the phase pass.
    static constexpr std::size_t kFrequencySamples = 16384;
    static constexpr std::size_t kSettleSamples = 3000;
    static constexpr std::size_t kPhaseSamples = 4000;

    /// rate_hz: the multiplex rate; gain: the loop gain K (rad a sample per rad of error).
    RdsCarrierPll(double rate_hz, double gain);

    /// The carrier of the signal: the frequency over samples 3001..16384 (or
    /// fewer; 57000 Hz when there are no more than 3000), the phase over the
    /// last 999 of the 4000 samples that end the signal's first piece.
    /// The mixing oscillator of sample s (from 0) is then
    /// cos(2π(57000 + offset)·s/rate + phase).
    [[nodiscard]] CarrierEstimate estimate(const SplitSignal& signal) const;

private:
    double rate_hz_;
    double gain_;
};

}  // namespace fmana
