// SPDX-License-Identifier: Apache-2.0
// FM discriminator: the instantaneous frequency of complex baseband samples
// from the phase difference of consecutive samples.
#pragma once

#include <cstddef>
#include <span>

namespace fmana {

struct FmDiscriminatorSettings {
    double rate_hz = 639375.0;  ///< sampling rate of the I/Q samples
};

class FmDiscriminator {
public:
    /// A carried last phase above this value (rad) means there is no previous block.
    static constexpr double kNoPreviousPhase = 100.0;

    /// No previous block.
    explicit FmDiscriminator(const FmDiscriminatorSettings& settings);

    /// No previous block: the next sample only sets the reference phase.
    void reset() { set_last_phase(kNoPreviousPhase + 1.0); }

    /// Phase (rad) of the last sample of the previous block; above 100 or not
    /// finite: there is none, and the first sample of the next block only
    /// sets the reference phase.
    void set_last_phase(double last_phase_rad);
    [[nodiscard]] bool has_previous() const { return has_previous_; }
    /// Phase of the last sample seen (rad), or the value set when none was.
    [[nodiscard]] double last_phase_rad() const { return last_phase_rad_; }

    /// Number of deviation values process() writes for count samples.
    [[nodiscard]] std::size_t output_count(std::size_t count) const;

    /// Deviation (Hz) of each sample of i/q against its predecessor into out
    /// (output_count values; out may be the same array as i or q). A positive
    /// frequency offset gives a positive deviation. Returns the count written.
    std::size_t process(std::span<const double> i, std::span<const double> q, std::span<double> out);

private:
    double hz_per_rad_;  // fs / 2 pi: rad per sample to Hz
    double last_phase_rad_ = 0.0;
    bool has_previous_ = false;
};

}  // namespace fmana
