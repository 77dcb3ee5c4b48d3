// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/pilot_reference.hpp"

#include <cmath>
#include <numbers>

namespace fmana {
namespace {

// The smoothing's corner: 20 Hz follows a pilot within its ±2 Hz tolerance
// (ITU-R BS.450) with a constant lag of at most 6° (18° at the
// subcarrier, which the carrier loop takes out) and rejects the audio and
// the stereo sidebands, 4 kHz and more from the pilot, by over 45 dB.
constexpr double kCorner_hz = 20.0;
// Coherence of a received pilot: a clean pilot gives 1, noise alone about
// the smoothing's 2·corner/rate (0.004); hysteresis keeps it from switching.
constexpr double kPresentOn = 0.5;
constexpr double kPresentOff = 0.25;

}  // namespace

RdsPilotReference::RdsPilotReference(double rate_hz)
    : smoothing_(rate_hz > 0.0 && std::isfinite(rate_hz)
                     ? 1.0 - std::exp(-2.0 * std::numbers::pi * kCorner_hz / rate_hz)
                     : 1.0) {}

std::complex<double> RdsPilotReference::step(std::complex<double> pilot) {
    const double re = std::isfinite(pilot.real()) ? pilot.real() : 0.0;
    const double im = std::isfinite(pilot.imag()) ? pilot.imag() : 0.0;
    smoothed_ = {smoothed_.real() + smoothing_ * (re - smoothed_.real()),
                 smoothed_.imag() + smoothing_ * (im - smoothed_.imag())};
    power_ += smoothing_ * (re * re + im * im - power_);
    const double magnitude2 = smoothed_.real() * smoothed_.real() + smoothed_.imag() * smoothed_.imag();
    coherence_ = power_ > 0.0 ? magnitude2 / power_ : 0.0;
    present_ = present_ ? coherence_ > kPresentOff : coherence_ > kPresentOn;
    if (!present_ || !(magnitude2 > 0.0)) {
        return {1.0, 0.0};
    }
    // e^{-jθ} cubed.
    const double magnitude = std::sqrt(magnitude2);
    const std::complex<double> u{smoothed_.real() / magnitude, -smoothed_.imag() / magnitude};
    const std::complex<double> u2{u.real() * u.real() - u.imag() * u.imag(), 2.0 * u.real() * u.imag()};
    return {u2.real() * u.real() - u2.imag() * u.imag(), u2.real() * u.imag() + u2.imag() * u.real()};
}

}  // namespace fmana
