#include "demod/fm_discriminator.hpp"

#include "demod/robust_atan2.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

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
    const std::size_t first = k;
    const std::size_t count = std::min(n - first, out.size());
    const double scale = hz_per_rad_;
    for (std::size_t j = 0; j < count; ++j, ++k) {
        const double phase = robust_atan2(q[k], i[k]);
        out[j] = wrap_step(phase - previous) * scale;
        previous = phase;
    }
    last_phase_rad_ = previous;
    return count;
}

}  // namespace fmana
