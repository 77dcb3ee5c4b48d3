// SPDX-License-Identifier: Apache-2.0
// The front end of the whole-recording RDS decoder: the multiplex mixed
// with the nominal 57 kHz carrier to a complex baseband and decimated in two
// stages to 10656.25 Hz, block after block with every filter's history and
// the oscillator's phase carried on, so that the baseband does not depend
// on how the multiplex was cut into blocks. The residual carrier (offset and
// phase) is left to the carrier loop that follows. The 19 kHz pilot is taken
// down the same way, with an oscillator whose phase is a third of the 57 kHz
// one's and the same filters (the same delay): where the subcarrier is locked
// to the pilot, the RDS baseband's residual phase is three times the pilot
// baseband's plus a constant.
#pragma once

#include "dsp/iq_decimator.hpp"

#include <array>
#include <complex>
#include <cstddef>
#include <span>

namespace fmana {

class RdsStreamFrontEnd {
public:
    /// Multiplex samples taken a step: a multiple of 3, 4 and 5 within the
    /// decimators' block, so every step ends on whole outputs of both stages.
    static constexpr std::size_t kStep = 480;
    /// Baseband samples one step gives at most.
    static constexpr std::size_t kMaxOutput = kStep / 12 + 1;

    /// rate_hz: 127875 or 213125 Hz (within 1 Hz); any other rate leaves
    /// valid() false and process() writes nothing.
    explicit RdsStreamFrontEnd(double rate_hz);

    [[nodiscard]] bool valid() const { return decimation_ != 0; }
    /// The baseband rate, Hz (10656.25 for the two supported rates).
    [[nodiscard]] double baseband_rate_hz() const { return baseband_rate_hz_; }

    /// Mixes and decimates at most kStep multiplex samples (Hz of deviation)
    /// into out, and the pilot's baseband into pilot (room for kMaxOutput
    /// each), returns the baseband samples written to each.
    std::size_t process(std::span<const double> multiplex, std::span<std::complex<double>, kMaxOutput> out,
                        std::span<std::complex<double>, kMaxOutput> pilot);

private:
    std::size_t decimation_ = 0;
    double baseband_rate_hz_ = 0.0;
    double omega_ = 0.0;                               // nominal pilot, rad a sample (a third of the carrier's)
    double phase_ = 0.0;                               // pilot oscillator's phase at the next sample, in [-π, π]
    std::array<std::complex<double>, kStep> table_{};  // √2·e^{-j3ωk}
    std::array<std::complex<double>, kStep> pilot_table_{};  // e^{-jωk}
    IqDecimator first_;
    IqDecimator second_;
    IqDecimator pilot_first_;
    IqDecimator pilot_second_;
    std::array<std::complex<double>, kStep> mixed_{};
    std::array<std::complex<double>, kStep / 3> stage1_{};
};

}  // namespace fmana
