// SPDX-License-Identifier: Apache-2.0
#include "dsp/discriminator_kernels.hpp"

#include "dsp/robust_atan2.hpp"

#include <cmath>
#include <numbers>

namespace fmana {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Selects, not branches, so that the loop vectorises (the file is built
// without floating-point traps, so both sides may be evaluated).
inline bool phase_angles_body(const double* x, const double* y, double* phases, std::size_t n) {
    std::size_t undefined = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double phase = arctangent_finite(y[j], x[j]);
        phases[j] = phase;
        undefined += static_cast<std::size_t>(std::isnan(phase));
    }
    return undefined == 0;
}

// wrap_phase_step() for a step of two phases in [-pi, pi], branch-free: t =
// step + pi lies in [-pi, 3 pi]; one correction brings it into [0, 2 pi],
// and the only value that can still be out of range, 2 pi itself (a tiny
// negative t plus 2 pi rounded up), is the 0 the general modulo gives.
inline double wrap_small_step(double step) {
    double t = step + kPi;
    t = t < 0.0 ? t + kTwoPi : (t >= kTwoPi ? t - kTwoPi : t);
    t = t >= kTwoPi ? 0.0 : t;
    return step == kPi ? kPi : t - kPi;
}

inline void wrapped_steps_body(const double* phases, std::size_t n, double scale, double* out) {
    for (std::size_t j = 1; j < n; ++j) {
        out[j] = wrap_small_step(phases[j] - phases[j - 1]) * scale;
    }
}

}  // namespace

FMANA_DISPATCHED_KERNEL(bool, phase_angles, phase_angles_body,
                        (const double* x, const double* y, double* phases, std::size_t n), (x, y, phases, n))

FMANA_DISPATCHED_KERNEL(void, wrapped_steps, wrapped_steps_body,
                        (const double* phases, std::size_t n, double scale, double* out), (phases, n, scale, out))

double wrap_phase_step(double step) {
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

}  // namespace fmana
