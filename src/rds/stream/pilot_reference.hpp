// SPDX-License-Identifier: Apache-2.0
// The RDS carrier taken from the pilot. A stereo transmitter locks its RDS
// subcarrier to the third harmonic of the 19 kHz pilot (IEC 62106, 1.4), and
// the pilot is far stronger than the RDS signal and sits where the
// discriminator's noise is a ninth of that at 57 kHz: its phase, tripled,
// gives the subcarrier's phase up to a constant with almost no noise, where
// a carrier loop on the RDS signal itself must average the data's noise.
// The pilot's baseband (from the front end) is smoothed by a one-pole
// lowpass; the pilot counts as received while the smoothed baseband holds
// most of the baseband's power (a coherent tone, not noise).
#pragma once

#include <complex>

namespace fmana {

class RdsPilotReference {
public:
    /// rate_hz: the baseband rate (10656.25 Hz for the decoder's front end).
    explicit RdsPilotReference(double rate_hz);

    /// Takes the next sample of the pilot's baseband; returns e^{-j3θ} for
    /// the smoothed pilot's phase θ (1 while no pilot is received).
    std::complex<double> step(std::complex<double> pilot);
    [[nodiscard]] bool present() const { return present_; }

private:
    double smoothing_;
    std::complex<double> smoothed_{};
    double power_ = 0.0;
    double coherence_ = 0.0;  // |smoothed|² / smoothed |pilot|²: 1 for a clean tone, near 0 for noise
    bool present_ = false;
};

}  // namespace fmana
