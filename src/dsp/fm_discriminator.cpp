// SPDX-License-Identifier: Apache-2.0
#include "dsp/fm_discriminator.hpp"

#include "dsp/discriminator_kernels.hpp"
#include "dsp/robust_atan2.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace fmana {
namespace {

// Takes the phase of each I/Q sample, subtracts that of its predecessor and scales the wrapped
// step to Hz. The work goes in stretches through a fixed local array, and the last phase passes
// from stretch to stretch and, through last_phase_rad_, from call to call.
constexpr double kPi = std::numbers::pi;
constexpr std::size_t kStretch = 256;  // samples whose phases are taken in one go

}  // namespace

// discriminator: rad/sample x fs / 2 pi = Hz
FmDiscriminator::FmDiscriminator(const FmDiscriminatorSettings& settings) : hz_per_rad_(settings.rate_hz * 0.5 / kPi) {}

void FmDiscriminator::set_last_phase(double last_phase_rad) {
    // A limit of exactly 100 still counts as a phase; only larger or non-finite values mean none.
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
    // A single sample without a predecessor gives count 0: the loop is skipped, but its phase is
    // still stored below.
    const std::size_t count = std::min(n - k, out.size());
    // At 639375 Hz a step of pi/2 rad comes out as 159843.75 Hz.
    const double scale = hz_per_rad_;
    const CpuTarget target = best_cpu_target();
    // Phases of a stretch of samples first, then the wrapped differences,
    // both in vector kernels; the rare undefined angles in between.
    std::array<double, kStretch> phases;
    for (std::size_t done = 0; done < count;) {
        const std::size_t length = std::min(kStretch, count - done);
        const double* x = i.data() + k + done;
        const double* y = q.data() + k + done;
        if (!phase_angles_variant(target, x, y, phases.data(), length)) [[unlikely]] {
            for (std::size_t j = 0; j < length; ++j) {
                if (std::isnan(phases[j])) {  // (0, 0), infinities, NaN
                    phases[j] = robust_atan2(y[j], x[j]);
                }
            }
        }
        double* o = out.data() + done;
        // The predecessor of the first sample lies outside phases, hence the separate step.
        // Writing starts once the stretch's samples have been read, and o never runs ahead of
        // them, which lets out share the array of i or q.
        o[0] = wrap_phase_step(phases[0] - previous) * scale;
        wrapped_steps_variant(target, phases.data(), length, scale, o);
        previous = phases[length - 1];
        done += length;
    }
    last_phase_rad_ = previous;
    return count;
}

}  // namespace fmana
