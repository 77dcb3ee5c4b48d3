// SPDX-License-Identifier: Apache-2.0
#include "dsp/fm_demod_chain.hpp"

#include "dsp/fir_tables.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {
namespace {

// Turns I/Q samples into frequency deviations and lowers their rate, running the discriminator, an
// optional halving stage and a decimator by 5 or 3 in that order. Each stage carries its own state
// from one process() call to the next. get_history() and phase() flatten the two filters' states
// into one array and one position counted in input samples, and set_state() splits them again, so
// the layout and the phase formula must agree on both sides.
DecimatorSettings decimation(DemodDecimation decimation) {
    if (decimation == DemodDecimation::by3) {
        return {.taps = kFirT57, .factor = 3};
    }
    return {.taps = kFirT81, .factor = 5};
}

}  // namespace

FmDemodChain::FmDemodChain(const FmDemodSettings& settings)
    : discriminator_({.rate_hz = settings.input_rate_hz}),
      half_band_({.taps = kFirHalfBand19, .factor = 2}),
      decimator_(decimation(settings.decimation)),
      input_rate_hz_(settings.input_rate_hz),
      half_band_first_(settings.half_band_first) {}

void FmDemodChain::reset() {
    discriminator_.reset();
    half_band_.reset();
    decimator_.reset();
}

void FmDemodChain::start_against_zero_phase() {
    reset();
    // Has to follow reset(), which leaves the discriminator marked as having no previous sample.
    discriminator_.set_last_phase(0.0);
}

std::size_t FmDemodChain::factor() const {
    return half_band_first_ ? 2 * decimator_.factor() : decimator_.factor();
}

double FmDemodChain::output_rate_hz() const {
    return input_rate_hz_ / static_cast<double>(factor());
}

void FmDemodChain::set_state(std::span<const double> history, double phase, double last_phase_rad) {
    discriminator_.set_last_phase(last_phase_rad);
    if (!half_band_first_) {
        decimator_.set_state(history, phase);
        return;
    }
    // [decimator history | half-band history]; the combined phase p counts
    // input samples: half-band phase 1 + (p - 1) mod 2, decimator phase
    // 1 + (p - 1) div 2.
    const std::size_t split =
        history.size() > half_band_.history_length() ? history.size() - half_band_.history_length() : 0;
    std::size_t half_band_phase = 1;
    std::size_t decimator_phase = 1;
    // With factor 10, phase 8 gives p = 7, half-band phase 2 and decimator phase 4; phase()
    // rebuilds 2 * (4 - 1) + 2 = 8. A phase out of range or NaN fails the test and leaves both at
    // 1.
    if (phase >= 1.0 && phase < static_cast<double>(factor()) + 1.0) {
        const auto p = static_cast<std::size_t>(phase) - 1;
        half_band_phase = p % 2 + 1;
        decimator_phase = p / 2 + 1;
    }
    // The half-band values are the tail: 98 values split into 80 and 18. A history of 18 or fewer
    // goes wholly to the half-band stage, and the decimator gets an empty one.
    half_band_.set_state(history.subspan(split), static_cast<double>(half_band_phase));
    decimator_.set_state(history.first(split), static_cast<double>(decimator_phase));
}

std::size_t FmDemodChain::get_history(std::span<double, kMaxHistory> history) const {
    const auto decimator_history = decimator_.history();
    std::copy(decimator_history.begin(), decimator_history.end(), history.begin());
    std::size_t length = decimator_history.size();
    if (half_band_first_) {
        const auto half_band_history = half_band_.history();
        std::copy(half_band_history.begin(), half_band_history.end(),
                  history.begin() + static_cast<std::ptrdiff_t>(length));
        length += half_band_history.size();
    }
    return length;
}

double FmDemodChain::phase() const {
    if (!half_band_first_) {
        return static_cast<double>(decimator_.phase());
    }
    return static_cast<double>(2 * (decimator_.phase() - 1) + half_band_.phase());
}

std::size_t FmDemodChain::process(std::span<const double> i, std::span<const double> q, std::span<double> work_a,
                                  std::span<double> work_b, std::span<double> out) {
    const std::size_t deviation_count = discriminator_.process(i, q, work_a);
    std::span<const double> deviation = work_a.first(deviation_count);
    // work_b is first written here, after the discriminator has finished reading q, so it may
    // share q's array.
    if (half_band_first_) {
        const std::size_t halved = half_band_.process(deviation, work_b);
        deviation = work_b.first(halved);
    }
    return decimator_.process(deviation, out);
}

}  // namespace fmana
