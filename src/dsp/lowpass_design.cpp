// SPDX-License-Identifier: Apache-2.0
#include "dsp/lowpass_design.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana {
namespace {

// The modified Bessel function I0 by its power series Σ ((x/2)^k / k!)²,
// which converges fast for the window's arguments (|x| <= β < 12). Not
// std::cyl_bessel_i: libstdc++'s goes through lgamma, which writes the
// global signgam, a data race when analyzers are made on several threads.
double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k < 100 && term > 1e-17 * sum; ++k) {
        const double ratio = half / static_cast<double>(k);
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}

}  // namespace

std::size_t kaiser_taps(double rate_hz, double pass_hz, double stop_hz, double attenuation_db) {
    // Kaiser: N - 1 = (A - 8) / (2.285 Δω).
    const double transition_rad = 2.0 * std::numbers::pi * (stop_hz - pass_hz) / rate_hz;
    const double wanted = std::ceil(1.1 * (attenuation_db - 8.0) / (2.285 * transition_rad)) + 1.0;
    auto taps = static_cast<std::size_t>(std::clamp(wanted, 3.0, 1e6));
    return taps % 2 == 0 ? taps + 1 : taps;
}

std::vector<double> kaiser_lowpass_taps(double rate_hz, double pass_hz, double stop_hz, double attenuation_db,
                                        std::size_t taps, double gain) {
    // β = 0.1102 (A - 8.7) for A > 50, 0.5842 (A - 21)^0.4 + 0.07886 (A - 21)
    // for 21 <= A <= 50, 0 below.
    const double beta = attenuation_db > 50.0 ? 0.1102 * (attenuation_db - 8.7)
                        : attenuation_db >= 21.0
                            ? 0.5842 * std::pow(attenuation_db - 21.0, 0.4) + 0.07886 * (attenuation_db - 21.0)
                            : 0.0;
    const double cutoff = (pass_hz + stop_hz) / 2.0 / rate_hz;  // cycles per sample
    const double centre = static_cast<double>(taps - 1) / 2.0;
    const double window_norm = bessel_i0(beta);
    std::vector<double> h(taps);
    double sum = 0.0;
    for (std::size_t k = 0; k < taps; ++k) {
        const double t = static_cast<double>(k) - centre;
        const double sinc =
            t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double r = centre > 0.0 ? t / centre : 0.0;
        h[k] = sinc * bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / window_norm;
        sum += h[k];
    }
    for (double& tap : h) {
        tap *= gain / sum;
    }
    return h;
}

std::vector<double> kaiser_lowpass(double rate_hz, double pass_hz, double stop_hz, double attenuation_db,
                                   std::size_t max_taps, double gain) {
    std::size_t taps = std::min(kaiser_taps(rate_hz, pass_hz, stop_hz, attenuation_db), max_taps);
    if (taps % 2 == 0) {
        --taps;
    }
    return kaiser_lowpass_taps(rate_hz, pass_hz, stop_hz, attenuation_db, taps, gain);
}

}  // namespace fmana
