// SPDX-License-Identifier: Apache-2.0
// The FM discriminator with its decimation chain down to the multiplex rate.
//
// At 639375 Hz the deviation is decimated by 5 (table T81, 127875 Hz) or by 3
// (table T57, 213125 Hz). At 1278750 Hz a half-band stage first halves the
// rate of the deviation signal, then the same tables take it to the same
// output rates; every input sample is used.
//
// The state that continues a capture in the next block fits 100 history
// values, a phase and the last phase: the decimator's history (80 or 56
// values, oldest first), followed at 1278750 Hz by the half-band stage's 18
// values. The phase is the position (from 1) in the next block's input of the
// next sample to keep, counted at the input rate (1..10 or 1..6 at 1278750 Hz).
#pragma once

#include "demod/decimate_fir.hpp"
#include "demod/fm_discriminator.hpp"

#include <cstddef>
#include <span>

namespace fmana {

class FmDemodChain {
public:
    static constexpr std::size_t kMaxHistory = 100;

    /// input_rate_hz: the I/Q rate; half_band_first: input at about 1278750 Hz;
    /// decimate_by_3: 213125 Hz output (T57) instead of 127875 Hz (T81).
    FmDemodChain(double input_rate_hz, bool half_band_first, bool decimate_by_3);

    /// Input samples per output sample: 5 or 3, 10 or 6 with the half-band stage.
    [[nodiscard]] std::size_t factor() const;
    /// The input rate divided by factor(), Hz.
    [[nodiscard]] double output_rate_hz() const;

    /// Carried state of a previous block, as get_state() wrote it; a last
    /// phase above 100 (or not finite) means there is none.
    void set_state(std::span<const double> history, double phase, double last_phase_rad);
    /// True when the state set continues a previous block.
    [[nodiscard]] bool has_previous() const { return discriminator_.has_previous(); }

    /// Writes the history into history and returns its length (80, 56, 98 or 74).
    std::size_t get_history(std::span<double, kMaxHistory> history) const;
    [[nodiscard]] double phase() const;
    [[nodiscard]] double last_phase_rad() const { return discriminator_.last_phase_rad(); }

    /// Demodulates one piece of the capture. work_a and work_b hold at least
    /// i.size() values each; work_a may be the array of i, work_b that of q.
    /// Writes the multiplex samples (Hz) to out and returns their number.
    std::size_t process(std::span<const double> i, std::span<const double> q, std::span<double> work_a,
                        std::span<double> work_b, std::span<double> out);

private:
    FmDiscriminator discriminator_;
    FirDecimator half_band_;
    FirDecimator decimator_;
    double input_rate_hz_;
    bool half_band_first_;
};

}  // namespace fmana
