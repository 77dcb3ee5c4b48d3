// SPDX-License-Identifier: Apache-2.0
#include "dsp/decimate_fir.hpp"

#include "dsp/fir_kernels.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {

FirDecimator::FirDecimator(const DecimatorSettings& settings)
    : taps_(settings.taps.first(std::min(settings.taps.size(), kMaxTaps))),
      factor_(std::max<std::size_t>(settings.factor, 1)) {
    if (taps_.empty()) {
        static constexpr double kIdentity[1] = {1.0};
        taps_ = kIdentity;
    }
    std::reverse_copy(taps_.begin(), taps_.end(), reversed_.begin());
}

void FirDecimator::reset() {
    history_.fill(0.0);
    phase_ = 1;
}

void FirDecimator::set_state(std::span<const double> history, double phase) {
    history_.fill(0.0);
    const std::size_t length = history_length();
    const std::size_t used = std::min(history.size(), length);
    std::copy(history.end() - static_cast<std::ptrdiff_t>(used), history.end(),
              history_.begin() + static_cast<std::ptrdiff_t>(length - used));
    const bool valid = phase >= 1.0 && phase < static_cast<double>(factor_) + 1.0;
    phase_ = valid ? static_cast<std::size_t>(phase) : 1;
}

std::size_t FirDecimator::output_count(std::size_t input_count) const {
    return input_count >= phase_ ? (input_count - phase_) / factor_ + 1 : 0;
}

std::size_t FirDecimator::process(std::span<const double> input, std::span<double> out) {
    const std::size_t n = input.size();
    const std::size_t length = taps_.size();
    const std::size_t held = length - 1;
    const std::size_t kept = output_count(n);
    const std::size_t count = std::min(kept, out.size());

    // Kept sample t (from 0) sees the window e[t - held .. t], where e is the
    // history followed by the input. Windows that start inside the history are
    // read from a stitched copy of the history and the first input values.
    std::array<double, 2 * (kMaxTaps - 1)> stitched{};
    const std::size_t head = std::min(n, held);
    std::copy(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(held), stitched.begin());
    std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(head),
              stitched.begin() + static_cast<std::ptrdiff_t>(held));

    std::size_t t = phase_ - 1;
    std::size_t written = 0;
    for (; written < count && t < held; ++written, t += factor_) {
        out[written] = window_dot_variant(CpuTarget::baseline, reversed_.data(), stitched.data() + t, length);
    }
    if (written < count) {
        decimating_dots_variant(best_cpu_target(), reversed_.data(), length, input.data() + (t - held), factor_,
                                count - written, out.data() + written);
    }

    // Next phase: the first position after this block that is a whole number
    // of factors past the last kept one (or past the old phase when none was).
    phase_ = kept > 0 ? phase_ + kept * factor_ - n : phase_ - n;

    // New history: the last held values of (history, input).
    if (n >= held) {
        std::copy(input.end() - static_cast<std::ptrdiff_t>(held), input.end(), history_.begin());
    } else {
        std::copy(stitched.begin() + static_cast<std::ptrdiff_t>(n),
                  stitched.begin() + static_cast<std::ptrdiff_t>(n + held), history_.begin());
    }
    return count;
}

}  // namespace fmana
