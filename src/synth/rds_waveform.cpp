// SPDX-License-Identifier: Apache-2.0
// The shaped biphase RDS data signal (IEC 62106, data channel spectrum shaping).
//
// Each coded bit k gives an odd impulse pair ±(δ(t - kT) - δ(t - kT - T/2)),
// shaped by the transmitter filter H_T(f) = cos(π f T / 4) for |f| <= 2/T
// (zero above). The impulse response of H_T in closed form, with u = t/T:
//   h(u) ∝ ∫ cos(π f T/4) cos(2π f t) df = cos(4πu) / (1 - 64 u²)   (h(0) = 1)
// Because cos(4π(u - 1/2)) = cos(4πu), the symbol pulse is
//   p(u) = h(u) - h(u - 1/2) = cos(4πu) · [g(u) - g(u - 1/2)],  g(u) = 1/(1 - 64u²),
// so one cosine per output sample serves every bit. p decays as 1/(64 u³) and
// is cut at |u| > 8 (below 4e-5 of its peak).
#include "check.hpp"

#include <fmana/synth.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fmana::synth {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPulseSpan_bits = 8.0;  // pulse taken as zero beyond ±8 bit periods
// Within this distance of a removable singularity of g (u = ±1/8), h is
// evaluated in its sinc form instead of as cos(4πu)·g(u).
constexpr double kNearPole = 1e-4;

double sinc(double x) noexcept {
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

// h(u) = cos(4πu)/(1 - 64u²) with its removable singularities at u = ±1/8:
// near u = ±1/8 + w it equals sin(4πw)/(16w(1 ± 4w)) = (π/4)·sinc(4πw)/(1 ± 4w).
double shaped_impulse(double u) noexcept {
    const double w_plus = u - 0.125;
    const double w_minus = u + 0.125;
    if (std::abs(w_plus) < kNearPole) {
        return kPi / 4.0 * sinc(4.0 * kPi * w_plus) / (1.0 + 4.0 * w_plus);
    }
    if (std::abs(w_minus) < kNearPole) {
        return kPi / 4.0 * sinc(4.0 * kPi * w_minus) / (1.0 - 4.0 * w_minus);
    }
    return std::cos(4.0 * kPi * u) / (1.0 - 64.0 * u * u);
}

bool near_pole(double u) noexcept {
    return std::abs(std::abs(u) - 0.125) < kNearPole;
}

double biphase_pulse(double u) noexcept {
    return shaped_impulse(u) - shaped_impulse(u - 0.5);
}

// The largest envelope any bit pattern reaches: max over the bit phase of
// Σ_k |p(phase + k)|; a pattern with a_k = sign p(phase + k) attains it, and
// differential coding can produce any pattern. 4096 phases find the maximum
// within about 1e-6 (the sum is smooth in the phase).
double peak_envelope() noexcept {
    constexpr int kPhases = 4096;
    double peak = 0.0;
    for (int i = 0; i < kPhases; ++i) {
        const double phase = static_cast<double>(i) / kPhases;
        double sum = 0.0;
        for (int k = -9; k <= 9; ++k) {
            const double u = phase + k;
            if (u >= -kPulseSpan_bits && u <= kPulseSpan_bits + 0.5) {
                sum += std::abs(biphase_pulse(u));
            }
        }
        peak = std::max(peak, sum);
    }
    return peak;
}

}  // namespace

void rds_biphase_waveform(std::span<const std::uint8_t> coded_bits, double bit_rate_hz, double rate_hz,
                          double time_offset_s, std::span<double> out) {
    detail::require_positive(bit_rate_hz, "RDS bit rate");
    detail::require_positive(rate_hz, "sample rate");
    detail::require_finite(time_offset_s, "RDS time offset");
    const double scale = 1.0 / peak_envelope();
    const auto bit_count = static_cast<double>(coded_bits.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Position in bit periods; bit k occupies [k, k + 1).
        const double position = (static_cast<double>(n) / rate_hz + time_offset_s) * bit_rate_hz;
        const double first = std::max(0.0, std::ceil(position - kPulseSpan_bits - 0.5));
        const double last = std::min(bit_count - 1.0, std::floor(position + kPulseSpan_bits));
        // No bit reaches this time (also when position is far beyond any
        // index a bit can have): checked before first becomes an index.
        if (!(first <= last)) {
            out[n] = 0.0;
            continue;
        }
        const double common_cos = std::cos(4.0 * kPi * (position - std::floor(position)));
        double sum = 0.0;
        for (auto k = static_cast<std::int64_t>(first); static_cast<double>(k) <= last; ++k) {
            const double u = position - static_cast<double>(k);
            const double sign = coded_bits[static_cast<std::size_t>(k)] != 0 ? 1.0 : -1.0;
            double pulse = 0.0;
            if (near_pole(u) || near_pole(u - 0.5)) {
                pulse = biphase_pulse(u);
            } else {
                pulse = common_cos * (1.0 / (1.0 - 64.0 * u * u) - 1.0 / (1.0 - 64.0 * (u - 0.5) * (u - 0.5)));
            }
            sum += sign * pulse;
        }
        out[n] = sum * scale;
    }
}

}  // namespace fmana::synth
