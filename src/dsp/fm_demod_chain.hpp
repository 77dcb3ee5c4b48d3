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

#include "dsp/decimate_fir.hpp"
#include "dsp/fm_discriminator.hpp"

#include <cstddef>
#include <span>

namespace fmana {

/// The decimation after the discriminator (after the half-band stage, when
/// there is one): by 5 with table T81 or by 3 with table T57.
enum class DemodDecimation { by5, by3 };

struct FmDemodSettings {
    double input_rate_hz = 639375.0;  ///< the I/Q rate
    /// A half-band stage first halves the deviation signal's rate: for
    /// captures at about 1278750 Hz.
    bool half_band_first = false;
    /// 127875 Hz (by 5) or 213125 Hz (by 3) from 639375 Hz.
    DemodDecimation decimation = DemodDecimation::by5;
};

class FmDemodChain {
public:
    static constexpr std::size_t kMaxHistory = 100;

    /// No previous block.
    explicit FmDemodChain(const FmDemodSettings& settings);

    /// No previous block: the first sample of the next input only sets the
    /// discriminator's reference phase (it gives no deviation value), and
    /// the decimators start with zero history at phase 1.
    void reset();
    /// Zero history at phase 1 as reset(), but with a previous sample of
    /// phase 0 rad: the first sample's deviation is taken against phase 0,
    /// so no sample is dropped.
    void start_against_zero_phase();

    /// Input samples per output sample: 5 or 3, 10 or 6 with the half-band stage.
    [[nodiscard]] std::size_t factor() const;
    /// The input rate divided by factor(), Hz.
    [[nodiscard]] double output_rate_hz() const;

    /// Carried state of a previous block, as get_history(), phase() and
    /// last_phase_rad() gave it; a last phase above 100 (or not finite)
    /// means the discriminator has none.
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
