// SPDX-License-Identifier: Apache-2.0
#include "dsp/biquad.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace fmana {
namespace {

// One section's coefficients and state (x[k-1], x[k-2], y[k-1], y[k-2],
// zero before the start), updated exactly as biquad_section updates them.
struct SectionState {
    double b0, b1, b2, a1, a2;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    explicit SectionState(const BiquadCoefficients& c) : b0(c.b[0]), b1(c.b[1]), b2(c.b[2]), a1(c.a[1]), a2(c.a[2]) {}

    [[gnu::always_inline]] inline double update(double xk) {
        const double yk = b0 * xk + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = xk;
        y2 = y1;
        y1 = yk;
        return yk;
    }
};

// A group of G consecutive sections run in one pass, section g one sample
// behind section g - 1: at step t section g takes sample t - g, whose input
// section g - 1 made at the step before. The G updates of a step are then
// independent, so the processor overlaps their recursions instead of
// waiting on one section's latency sample after sample; the states are
// local variables indexed by constants only, so they stay in registers.
// Before its first sample a section sees zeros with a zero state and stays
// at zero, so each section computes exactly what biquad_section computes.
// x and y may be the same array: step t writes y[t - G + 1], never ahead of
// the x[t] it reads.
template <std::size_t G>
void run_section_group(const BiquadCoefficients* sections, const double* x, double* y, std::size_t n) {
    auto state = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<SectionState, G>{SectionState(sections[I])...};
    }
    (std::make_index_sequence<G>{});
    std::array<double, G> carry{};  // section g's last output, section g + 1's next input

    // One step: sections G-1 down to 0, each taking its predecessor's
    // output of the step before; returns the last section's output.
    const auto step = [&](double input) {
        if constexpr (G == 1) {
            return state[0].update(input);
        } else {
            const double out = state[G - 1].update(carry[G - 2]);
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((carry[G - 2 - I] = state[G - 2 - I].update(carry[G - 3 - I])), ...);
            }
            (std::make_index_sequence<G - 2>{});
            carry[0] = state[0].update(input);
            return out;
        }
    };
    for (std::size_t t = 0; t < std::min(n, G - 1); ++t) {  // the last section has no sample yet
        static_cast<void>(step(x[t]));
    }
    for (std::size_t t = G - 1; t < n; ++t) {
        y[t - (G - 1)] = step(x[t]);
    }
    for (std::size_t t = n; t < n + G - 1; ++t) {  // draining: no input left
        const double out = step(0.0);
        if (t >= G - 1) {
            y[t - (G - 1)] = out;
        }
    }
}

// Five sections in flight measured fastest: more no longer fit the registers.
constexpr std::size_t kGroup = 5;
static_assert(kGroup == 5, "biquad_cascade has a case for every group size up to kGroup");

}  // namespace

void biquad_section(const BiquadCoefficients& section, std::span<const double> x, std::span<double> y) {
    const auto [b0, b1, b2] = section.b;
    const double a1 = section.a[1];
    const double a2 = section.a[2];
    double x1 = 0.0;  // x[k-1], x[k-2], y[k-1], y[k-2]; zero before the start
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    const std::size_t n = x.size() < y.size() ? x.size() : y.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double xk = x[k];
        const double yk = b0 * xk + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        y[k] = yk;
        x2 = x1;
        x1 = xk;
        y2 = y1;
        y1 = yk;
    }
}

std::span<double> biquad_cascade(std::span<const BiquadCoefficients> sections, std::span<double> first,
                                 std::span<double> second) {
    if (sections.empty()) {
        return first;
    }
    const std::size_t n = std::min(first.size(), second.size());
    // The result lands where running the sections one by one, alternating
    // between the two arrays, would leave it.
    const std::span<double> result = sections.size() % 2 == 1 ? second.first(n) : first;
    const double* from = first.data();
    std::size_t done = 0;
    while (done < sections.size()) {
        const std::size_t group = std::min(sections.size() - done, kGroup);
        const BiquadCoefficients* next = sections.data() + done;
        switch (group) {
            case 5:
                run_section_group<5>(next, from, result.data(), n);
                break;
            case 4:
                run_section_group<4>(next, from, result.data(), n);
                break;
            case 3:
                run_section_group<3>(next, from, result.data(), n);
                break;
            case 2:
                run_section_group<2>(next, from, result.data(), n);
                break;
            default:
                run_section_group<1>(next, from, result.data(), n);
                break;
        }
        done += group;
        from = result.data();
    }
    return result;
}

}  // namespace fmana
