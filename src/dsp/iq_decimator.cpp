// SPDX-License-Identifier: Apache-2.0
#include "dsp/iq_decimator.hpp"

#include <algorithm>

// The vector type below lives inside this file only (no function that takes
// or returns it is visible outside), so g++'s note that a 32-bit build
// without SSE passes such values differently concerns no interface.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace fmana {
namespace {

// Two doubles as one vector (a GNU extension that g++ and clang share; where
// no vector unit exists it compiles to the same arithmetic on scalars).
using Lanes = double __attribute__((vector_size(16)));

Lanes lanes(const std::complex<double>& z) {
    return Lanes{z.real(), z.imag()};
}

}  // namespace

IqDecimator::IqDecimator(const DecimatorSettings& settings)
    : length_(std::clamp<std::size_t>(settings.taps.size(), 1, kMaxTaps)),
      factor_(std::max<std::size_t>(settings.factor, 1)) {
    const std::span<const double> taps = settings.taps;
    if (taps.empty()) {
        reversed_[0] = 1.0;
    } else {
        std::reverse_copy(taps.begin(), taps.begin() + static_cast<std::ptrdiff_t>(length_), reversed_.begin());
    }
}

void IqDecimator::reset() {
    window_.fill({});
    next_ = 0;
}

std::size_t IqDecimator::process(std::span<const std::complex<double>> input, std::span<std::complex<double>> out) {
    const std::size_t held = length_ - 1;
    const std::size_t n = std::min(input.size(), kMaxBlock);
    std::copy_n(input.begin(), n, window_.begin() + static_cast<std::ptrdiff_t>(held));
    std::size_t written = 0;
    std::size_t t = next_;
    for (; t < n && written < out.size(); t += factor_) {
        // Kept input sample t sees window_[t .. t + held]. An I/Q pair is
        // one two-lane vector; the taps are symmetric (linear phase), so the
        // pairs at equal distances from the centre are added before their
        // common tap multiplies them.
        const std::complex<double>* x = window_.data() + t;
        Lanes sum0 = {0.0, 0.0};
        Lanes sum1 = {0.0, 0.0};
        std::size_t lo = 0;
        std::size_t hi = held;
        for (; lo + 2 < hi; lo += 2, hi -= 2) {
            sum0 += reversed_[lo] * (lanes(x[lo]) + lanes(x[hi]));
            sum1 += reversed_[lo + 1] * (lanes(x[lo + 1]) + lanes(x[hi - 1]));
        }
        for (; lo < hi; ++lo, --hi) {
            sum0 += reversed_[lo] * (lanes(x[lo]) + lanes(x[hi]));
        }
        if (lo == hi) {
            sum1 += reversed_[lo] * lanes(x[lo]);  // the centre tap
        }
        const Lanes total = sum0 + sum1;
        out[written++] = {total[0], total[1]};
    }
    next_ = t - n;
    // The last held samples of (history, input) become the history.
    std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(n), held, window_.begin());
    return written;
}

}  // namespace fmana
