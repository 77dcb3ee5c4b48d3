#include "rds/carrier_pll.hpp"
#include "demod/robust_atan2.hpp"
#include "rds/rds_tables.hpp"
#include "rds/rds_types.hpp"

#include <cmath>
#include <complex>
#include <numbers>

namespace fmana {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The oscillator's phasor is rotated sample by sample and set again from its
// phase every so many samples, so rounding never builds up.
constexpr std::size_t kResync = 1024;

// The loop filter's recurrence, one sample at a time (the loop needs each
// output before the next input exists).
struct LoopFilter {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double step(double x) {
        const BiquadCoefficients& c = kRdsLoopFilter;
        const double y = c.b[0] * x + c.b[1] * x1 + c.b[2] * x2 - c.a[1] * y1 - c.a[2] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// One run of the loop from sample first to last (exclusive) at nominal
// increment omega, starting at phase theta. on_step(n, theta, theta_next)
// sees every update.
template <typename OnStep>
void run_loop(const SplitSignal& signal, std::size_t first, std::size_t last, double omega, double theta, double gain,
              OnStep on_step) {
    LoopFilter in_phase;
    LoopFilter quadrature;
    std::complex<double> phasor;
    // Rotation by the nominal increment, and the correction's small rotation
    // by its series (|gain·error| <= gain·π/2: the terms left out are below 1e-10).
    const std::complex<double> step(std::cos(omega), std::sin(omega));
    for (std::size_t n = first; n < last; ++n) {
        if ((n - first) % kResync == 0) {
            phasor = std::polar(1.0, theta);
        }
        const double x = signal[n];
        double correction = 0.0;
        if (x != 0.0) {
            const double i_f = in_phase.step(phasor.real() * x);
            const double q_f = quadrature.step(phasor.imag() * x);
            // atan(Q/I) in (-π/2, π/2]: the data sign of I and Q cancels.
            correction = -gain * robust_atan2(i_f < 0.0 ? -q_f : q_f, std::abs(i_f));
        }
        const double next = theta + omega + correction;
        on_step(n, theta, next);
        const double d = correction;
        const std::complex<double> small(1.0 - d * d / 2.0, d - d * d * d / 6.0);
        phasor *= step * small;
        theta = next;
    }
}

}  // namespace

RdsCarrierPll::RdsCarrierPll(double rate_hz, double gain) : rate_hz_(rate_hz), gain_(gain) {}

CarrierEstimate RdsCarrierPll::estimate(const SplitSignal& signal) const {
    CarrierEstimate out;
    const double omega0 = kTwoPi * kRdsSubcarrier_hz / rate_hz_;

    // Frequency: the mean phase increment once the loop has settled.
    const std::size_t n1 = std::min(signal.size(), kFrequencySamples);
    double increments = 0.0;
    run_loop(signal, 0, n1, omega0, 0.0, gain_, [&](std::size_t n, double theta, double next) {
        if (n >= kSettleSamples) {
            increments += next - theta;
        }
    });
    double omega1 = omega0;
    if (n1 > kSettleSamples) {
        omega1 = increments / static_cast<double>(n1 - kSettleSamples);
        out.offset_hz = omega1 / kTwoPi * rate_hz_ - kRdsSubcarrier_hz;
    }

    // Phase: the loop at that frequency over the 4000 samples that end the
    // first piece; the phase it holds, less the nominal ramp, over the last
    // 999. Its circular mean is taken on twice the angle and halved: the
    // loop may hold either of two phases π apart, and a plain mean of angles
    // wrapped near ±π would land far from both.
    const std::size_t n2 = std::min(signal.size(), signal.first.size());
    const std::size_t n0 = n2 > kPhaseSamples ? n2 - kPhaseSamples : 0;
    double sum_sin = 0.0;
    double sum_cos = 0.0;
    run_loop(signal, n0, n2, omega1, omega1 * static_cast<double>(n0), gain_,
             [&](std::size_t n, double /*theta*/, double next) {
                 if (n - n0 > kSettleSamples) {
                     const double held = next - omega1 * static_cast<double>(n + 1);
                     sum_sin += std::sin(2.0 * held);
                     sum_cos += std::cos(2.0 * held);
                 }
             });
    if (sum_sin != 0.0 || sum_cos != 0.0) {
        out.phase_rad = 0.5 * std::atan2(sum_sin, sum_cos);
    }
    return out;
}

}  // namespace fmana
