// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/symbol_statistics.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {

void RdsSymbolStatistics::add(double value) {
    // Symbols a·s + n (s = ±1, n Gaussian of variance σ²) have second and
    // fourth moments M2 = a² + σ², M4 = a⁴ + 6a²σ² + 3σ⁴, so a⁴ = (3M2² - M4)/2.
    const double v = std::clamp(value, -kMomentClip, kMomentClip);
    const double v2 = v * v;
    // The first symbols come while the loops settle and are left out; then
    // the plain mean of the symbols so far, until it holds as many as the
    // smoothing averages, then the smoothed mean.
    measured_ = std::min(measured_ + 1, kMomentWarmUp);
    if (measured_ <= kMomentSettling) {
        return;
    }
    const double weight = std::max(kMomentSmoothing, 1.0 / static_cast<double>(measured_ - kMomentSettling));
    moment2_ += weight * (v2 - moment2_);
    moment4_ += weight * (v2 * v2 - moment4_);
    if (measured_ < kMomentWarmUp) {
        return;  // not yet enough symbols to trust: the cautious start values hold
    }
    const double a4 = (3.0 * moment2_ * moment2_ - moment4_) / 2.0;
    if (!(a4 > 0.0)) {
        noise_share_ = 1.0;
        llr_per_unit_ = 0.0;  // nothing but noise: no correction
        return;
    }
    const double a2 = std::sqrt(a4);
    const double sigma2 = std::max(moment2_ - a2, kMinNoiseShare * a2);
    noise_share_ = sigma2 / a2;
    llr_per_unit_ = kLlrScale * 2.0 * std::sqrt(a2) / sigma2;
}

}  // namespace fmana
