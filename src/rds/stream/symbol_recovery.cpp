// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/symbol_recovery.hpp"
#include "rds/code/rds_types.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace fmana {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The shaped biphase symbol with x = 4t/T from its first impulse: the
// transmitter's filter cos(πfT/4) up to f = 2/T has the impulse response
// sinc(x + 1/2) + sinc(x - 1/2), and the symbol is that pair of impulses
// minus the same half a bit (x = 2) later. It is odd about its centre, x = 1.
double sinc(double u) {
    if (u == 0.0) {
        return 1.0;
    }
    return std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
}
double shaped_symbol(double x) {
    return sinc(x + 0.5) + sinc(x - 0.5) - sinc(x - 1.5) - sinc(x - 2.5);
}

// Carrier loop: a second-order loop (proportional and integral paths) with
// damping 1/√2 and noise bandwidth kWide_hz until locked (it pulls in a
// free-running subcarrier's ±6 Hz, IEC 62106, 1.4, within about 0.1 s), then
// kNarrow_hz (phase noise of the loop below 1° at the sensitivity limit).
constexpr double kDamping = std::numbers::sqrt2 / 2.0;
constexpr double kWide_hz = 20.0;
constexpr double kNarrow_hz = 4.0;
constexpr double kMaxOffset_hz = 20.0;  // beyond any subcarrier within tolerance
// With the carrier from the pilot only a constant phase (and the pilot
// smoothing's slowly changing lag) is left to follow once locked. Neither
// bandwidth tried is free: at kNarrow_hz (4 Hz) the loop loses the signal
// after a second of noise (RdsErrorRate.ANoiseBurstShowsInTheBlocksItCovers
// in tests/stream), while at 1 Hz the sensitivity
// measurement (fmana rds-sensitivity) finds it slow to come back from a rare
// large phase error (whole seconds lost at 12 dB C/N). Losing the signal
// after every burst is the worse of the two, so 1 Hz.
constexpr double kReference_hz = 1.0;
// Smoothing of the power (about 24 ms) and of the lock figure (about 0.2 s).
constexpr double kPowerSmoothing = 1.0 / 256.0;
constexpr double kLockSmoothing = 1.0 / 2048.0;
// Lock figure: the share of the matched filter's power in phase. Noise
// alone gives about 0, the signal about S/(S+N); hysteresis keeps the loop
// from switching at the limit.
constexpr double kLockOn = 0.3;
constexpr double kLockOff = 0.15;

// Timing loop on symbols: the detector reads about -0.15·δ for a centre
// late by δ samples (the curvature of the matched filter's peak); these
// gains give a noise bandwidth near 3 Hz, which follows the largest
// bit-rate error (±0.03 %, 0.003 samples a symbol) with a lag under 0.05
// samples and averages the detector's noise over a few hundred symbols.
constexpr double kTimingProportional = 0.04;
constexpr double kTimingIntegral = 8e-5;
constexpr double kMaxRateError = 0.002;       // the period stays within ±0.2 % of nominal
constexpr double kAmplitudeSmoothing = 0.02;  // about 50 symbols

// Half-bit check of the timing. A biphase symbol's matched filter peaks at
// the symbol centre, but half a bit away it gives -(a[k] + a[k+1])/2 for two
// neighbouring symbols a: ±1 where they agree, 0 where they differ, and its
// mean square there is a local maximum too (the filtered pulse's
// autocorrelation has a peak, not a slope, at half a bit). The timing loop
// climbs to whichever of the two its start is nearer, so a recording that
// starts with the timing in the wrong half would decode nothing for its
// whole length. The mean squares at the centres and halfway between them
// tell which is which: about A² + N at the centres and A²/2 + N halfway when
// the timing is right, the other way round when it is wrong. The timing
// moves by half a bit when the halfway points hold clearly more power:
// right timing gives a ratio below 1 at any noise, wrong timing above 1.4
// down to a symbol SNR of 1.5 dB (where the correction stops anyway); the
// smoothing keeps the noise of the two means well inside that
// margin. In noise alone both means are alike and their ratio wanders: the
// smoothing of about 0.4 s keeps it within ±0.06 there (1.25 is four times
// that), and when noise sets in the means keep the signal's verdict for as
// long, so a burst does not move the timing. Both means start from zero
// with the same weights, so their ratio is meaningful once a few hundred
// symbols are in: a wrong start costs about a quarter of a second.
constexpr double kHalfBitSmoothing = 1.0 / 512.0;
constexpr double kHalfBitRatio = 1.25;
constexpr std::uint32_t kHalfBitSettle = 256;  // symbols both means take to settle after a start or a move

struct LoopGains {
    double proportional;
    double integral;
};

LoopGains loop_gains(double bandwidth_hz, double rate_hz) {
    // Noise bandwidth B_L = ωn(ζ + 1/(4ζ))/2 of a second-order loop with
    // detector gain 1: Kp = 2ζωn/fs, Ki = (ωn/fs)².
    const double omega_n = 2.0 * bandwidth_hz / (kDamping + 1.0 / (4.0 * kDamping));
    return {2.0 * kDamping * omega_n / rate_hz, (omega_n / rate_hz) * (omega_n / rate_hz)};
}

}  // namespace

RdsSymbolRecovery::RdsSymbolRecovery(double rate_hz)
    : rate_hz_(rate_hz > 0.0 && std::isfinite(rate_hz) ? rate_hz : kRdsBasebandRate_hz),
      next_centre_(0.0),
      period_(rate_hz_ / kRdsBitRate_hz),
      nominal_period_(period_) {
    double energy = 0.0;
    for (std::size_t j = 0; j < kTaps; ++j) {
        const double offset_samples = static_cast<double>(j) - static_cast<double>(kHalfTaps);
        taps_[j] = shaped_symbol(1.0 + 4.0 * kRdsBitRate_hz * offset_samples / rate_hz_);
        energy += taps_[j] * taps_[j];
    }
    for (double& t : taps_) {
        t /= std::sqrt(energy);
    }
    // The first centre where the interpolation has its four points.
    next_centre_ = static_cast<double>(kHalfTaps) + 2.0;
}

double RdsSymbolRecovery::carrier_offset_hz() const {
    return frequency_ * rate_hz_ / kTwoPi;
}

void RdsSymbolRecovery::set_reference(bool reference, std::complex<double> turn) {
    if (reference != reference_) {
        // The carrier to follow changes: its frequency starts again from 0
        // (the pilot's leaves none; the loop's own finds it), and the loop's
        // phase takes up the turn that the baseband gains or loses, so the
        // symbols go on without a jump.
        reference_ = reference;
        frequency_ = 0.0;
        const std::complex<double> by = reference ? std::conj(turn) : turn;
        turn_ = {turn_.real() * by.real() - turn_.imag() * by.imag(),
                 turn_.real() * by.imag() + turn_.imag() * by.real()};
    }
}

void RdsSymbolRecovery::carrier_step(std::complex<double> y) {
    const double re = y.real();
    const double im = y.imag();
    const double p = re * re + im * im;
    power_ += kPowerSmoothing * (p - power_);
    if (!(power_ > 0.0)) {
        return;  // silence: nothing to follow
    }
    lock_ += kLockSmoothing * ((re * re - im * im) / power_ - lock_);
    locked_ = locked_ ? lock_ > kLockOff : lock_ > kLockOn;
    // Re·Im / power ≈ sin(2φ)/2 for a phase error φ: gain 1 near lock.
    const double error = std::clamp(re * im / power_, -1.0, 1.0);
    const LoopGains g = loop_gains(!locked_ ? kWide_hz : reference_ ? kReference_hz : kNarrow_hz, rate_hz_);
    const double limit = kTwoPi * kMaxOffset_hz / rate_hz_;
    frequency_ = std::clamp(frequency_ + g.integral * error, -limit, limit);
    correction_ = g.proportional * error;
}

double RdsSymbolRecovery::interpolate(double t) const {
    // Four-point Lagrange interpolation between y[i] and y[i+1], i = floor(t).
    const double base = std::floor(t);
    const double u = t - base;
    const auto i = static_cast<std::uint64_t>(base);
    const double ym1 = y_[(i - 1) % kRing];
    const double y0 = y_[i % kRing];
    const double y1 = y_[(i + 1) % kRing];
    const double y2 = y_[(i + 2) % kRing];
    return -u * (u - 1.0) * (u - 2.0) / 6.0 * ym1 + (u + 1.0) * (u - 1.0) * (u - 2.0) / 2.0 * y0 -
           (u + 1.0) * u * (u - 2.0) / 2.0 * y1 + (u + 1.0) * u * (u - 1.0) / 6.0 * y2;
}

bool RdsSymbolRecovery::symbol_at(double centre, RdsSoftSymbol& out) {
    const double s = interpolate(centre);
    const double slope = interpolate(centre + 1.0) - interpolate(centre - 1.0);
    if (!primed_) {
        amplitude_ = std::abs(s);
        primed_ = true;
    } else {
        amplitude_ += kAmplitudeSmoothing * (std::abs(s) - amplitude_);
    }
    const double a2 = amplitude_ * amplitude_;
    double step = period_;
    const double halfway = interpolate(centre - 0.5 * period_);
    centre_power_ += kHalfBitSmoothing * (s * s - centre_power_);
    halfway_power_ += kHalfBitSmoothing * (halfway * halfway - halfway_power_);
    settled_symbols_ += settled_symbols_ < kHalfBitSettle ? 1 : 0;
    if (locked_ && settled_symbols_ >= kHalfBitSettle && halfway_power_ > kHalfBitRatio * centre_power_) {
        // The centres are halfway between the symbols: the next true centre
        // is half a bit after this one.
        next_centre_ = centre + 0.5 * period_;
        std::swap(centre_power_, halfway_power_);
        settled_symbols_ = 0;
        ++half_bit_moves_;
        return false;  // this one is no symbol
    }
    if (locked_ && a2 > 0.0) {
        // The slope at the centre with the symbol's sign: negative when late.
        const double error = std::clamp(s * slope / (2.0 * a2), -1.0, 1.0);
        period_ = std::clamp(period_ + kTimingIntegral * error, nominal_period_ * (1.0 - kMaxRateError),
                             nominal_period_ * (1.0 + kMaxRateError));
        step = period_ + kTimingProportional * error;
    }
    next_centre_ = centre + step;
    out.value = amplitude_ > 0.0 ? s / amplitude_ : 0.0;
    out.time_s = (centre - static_cast<double>(kHalfTaps)) / rate_hz_;
    out.locked = locked_;
    out.timing_moves = half_bit_moves_;
    return true;
}

std::size_t RdsSymbolRecovery::process(std::span<const std::complex<double>> baseband,
                                       std::span<RdsSoftSymbol, kMaxSymbols> out) {
    std::size_t written = 0;
    for (const std::complex<double>& z : baseband) {
        const double tr = turn_.real();
        const double ti = turn_.imag();
        const std::complex<double> derotated = {z.real() * tr - z.imag() * ti, z.real() * ti + z.imag() * tr};
        // The oscillator e^{-jφ} turned by the step φ grows by (at most 0.03
        // rad, from the frequency limit and the clamped correction): cos and
        // sin of the step to third order, an error under 1e-7 that the loop
        // absorbs, and the magnitude pulled back to 1 every sample.
        const double step = frequency_ + correction_;
        const double c = 1.0 - step * step / 2.0;
        const double sn = step - step * step * step / 6.0;
        const double nr = tr * c + ti * sn;
        const double ni = ti * c - tr * sn;
        const double fix = 1.5 - 0.5 * (nr * nr + ni * ni);
        turn_ = {nr * fix, ni * fix};
        correction_ = 0.0;
        window_[window_at_] = derotated;
        window_[window_at_ + kTaps] = derotated;
        window_at_ = (window_at_ + 1) % kTaps;
        // window_[window_at_ .. + kTaps) holds the last kTaps samples, oldest first.
        double re = 0.0;
        double im = 0.0;
        for (std::size_t j = 0; j < kTaps; ++j) {
            re += taps_[j] * window_[window_at_ + j].real();
            im += taps_[j] * window_[window_at_ + j].imag();
        }
        carrier_step({re, im});
        y_[count_ % kRing] = re;
        ++count_;
        // A centre c needs y up to floor(c + 1) + 2.
        while (written < out.size() && std::floor(next_centre_) + 3.0 <= static_cast<double>(count_ - 1)) {
            written += symbol_at(next_centre_, out[written]) ? 1 : 0;
        }
    }
    return written;
}

}  // namespace fmana
