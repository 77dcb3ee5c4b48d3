// SPDX-License-Identifier: Apache-2.0
// The biphase symbol template of the bit detector.
#include "rds/chain/bit_detect.hpp"

#include <cmath>
#include <numbers>

namespace fmana {
namespace {

double sinc(double u) {
    if (u == 0.0) {
        return 1.0;
    }
    const double x = std::numbers::pi * u;
    return std::sin(x) / x;
}

}  // namespace

std::array<double, kRdsTemplateTaps> rds_symbol_template() {
    // With T the bit period and x = 4t/T (t from the symbol's first impulse),
    // the band-limited biphase symbol is a positive lobe around t = 0 and a
    // negative one around t = T/2, each the sum of two sincs a quarter bit
    // apart: h(x) = sinc(x + 0.5) + sinc(x - 0.5) - sinc(x - 1.5) - sinc(x - 2.5).
    // Sampled at t_k = -T/4 + k / 10656.25 s, k = 0..8, it spans one symbol.
    std::array<double, kRdsTemplateTaps> g{};
    double largest = 0.0;
    for (std::size_t k = 0; k < kRdsSymbolTaps; ++k) {
        const double t_s = -0.25 / kRdsBitRate_hz + static_cast<double>(k) / kRdsBasebandRate_hz;
        const double x = 4.0 * t_s * kRdsBitRate_hz;
        const double h = sinc(x + 0.5) + sinc(x - 0.5) - sinc(x - 1.5) - sinc(x - 2.5);
        g[k] = h;
        g[kRdsTemplateTaps - 1 - k] = h;
        largest = std::max(largest, std::abs(h));
    }
    for (double& v : g) {
        v /= largest;
    }
    return g;
}

}  // namespace fmana
