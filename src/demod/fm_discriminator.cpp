// SPDX-License-Identifier: Apache-2.0
#include "demod/fm_discriminator.hpp"

#include "demod/robust_atan2.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace fmana {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kStretch = 256;  // samples whose phases are taken in one go

// Phase step wrapped into (-pi, pi]: ((d + pi) mod 2 pi) - pi with the modulo
// in [0, 2 pi), and a step of exactly pi kept as pi.
inline double wrap_step(double step) {
    if (step == kPi) {
        return kPi;
    }
    double t = step + kPi;
    if (t < 0.0) {
        t += kTwoPi;
    } else if (t >= kTwoPi) {
        t -= kTwoPi;
    }
    if (!(t >= 0.0 && t < kTwoPi)) {  // a carried phase far out of range, or rounding at the edge
        t = std::fmod(t, kTwoPi);
        if (t < 0.0) {
            t += kTwoPi;
        }
        if (t >= kTwoPi) {
            t = 0.0;
        }
    }
    return t - kPi;
}

}  // namespace

// discriminator: rad/sample x fs / 2 pi = Hz
FmDiscriminator::FmDiscriminator(double rate_hz) : hz_per_rad_(rate_hz * 0.5 / kPi) {}

void FmDiscriminator::set_last_phase(double last_phase_rad) {
    has_previous_ = std::isfinite(last_phase_rad) && !(last_phase_rad > kNoPreviousPhase);
    last_phase_rad_ = last_phase_rad;
}

std::size_t FmDiscriminator::output_count(std::size_t count) const {
    return has_previous_ || count == 0 ? count : count - 1;
}

std::size_t FmDiscriminator::process(std::span<const double> i, std::span<const double> q, std::span<double> out) {
    const std::size_t n = std::min(i.size(), q.size());
    if (n == 0) {
        return 0;
    }
    std::size_t k = 0;
    double previous = last_phase_rad_;
    if (!has_previous_) {
        previous = robust_atan2(q[0], i[0]);
        k = 1;
        has_previous_ = true;
    }
    const std::size_t count = std::min(n - k, out.size());
    const double scale = hz_per_rad_;
    // Phases of a stretch of samples first (a branch-free loop the compiler
    // vectorises), then the wrapped differences.
    std::array<double, kStretch> phases;
    for (std::size_t done = 0; done < count;) {
        const std::size_t length = std::min(kStretch, count - done);
        const double* x = i.data() + k + done;
        const double* y = q.data() + k + done;
        for (std::size_t j = 0; j < length; ++j) {
            phases[j] = arctangent_finite(y[j], x[j]);
        }
        double* o = out.data() + done;
        for (std::size_t j = 0; j < length; ++j) {
            double phase = phases[j];
            if (std::isnan(phase)) [[unlikely]] {  // (0, 0), infinities, NaN
                phase = robust_atan2(y[j], x[j]);
            }
            o[j] = wrap_step(phase - previous) * scale;
            previous = phase;
        }
        done += length;
    }
    last_phase_rad_ = previous;
    return count;
}

}  // namespace fmana
