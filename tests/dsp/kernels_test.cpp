// SPDX-License-Identifier: Apache-2.0
// The discriminator's and the decimators' vector kernels give, on every
// instruction set, exactly the values of the baseline build.
#include "dsp/cpu_targets.hpp"
#include "dsp/discriminator_kernels.hpp"
#include "dsp/fir_kernels.hpp"
#include "dsp/fir_tables.hpp"
#include "dsp/robust_atan2.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace fmana {
namespace {

using testing::first_bit_difference;

// I/Q values of every kind the arctangent meets: random points of all
// magnitudes, the axes and diagonals (the octant boundaries), signed zeros,
// subnormals, the largest doubles (the halving above 2^1000), and the
// undefined cases (both zero, infinities, NaN).
struct IqPoints {
    std::vector<double> i;
    std::vector<double> q;
};

IqPoints awkward_points() {
    IqPoints p;
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-1070, 1023);
    for (int k = 0; k < 4000; ++k) {
        p.i.push_back(std::ldexp(unit(random), k % 3 == 0 ? exponent(random) : 0));
        p.q.push_back(std::ldexp(unit(random), k % 5 == 0 ? exponent(random) : 0));
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double specials[] = {0.0, -0.0, 1.0, -1.0, 3.0, tiny, -tiny, big, -big, 0x1p1000, inf, -inf, nan};
    for (const double x : specials) {
        for (const double y : specials) {
            p.i.push_back(x);
            p.q.push_back(y);
        }
    }
    return p;
}

class KernelTarget : public ::testing::TestWithParam<CpuTarget> {};

TEST_P(KernelTarget, PhaseAnglesMatchTheBaselineBitForBit) {
    FMANA_SKIP_UNLESS_SUPPORTED(GetParam());
    const IqPoints p = awkward_points();
    const std::size_t n = p.i.size();
    std::vector<double> expected(n);
    std::vector<double> actual(n);
    const bool expected_defined = phase_angles_variant(CpuTarget::baseline, p.i.data(), p.q.data(), expected.data(), n);
    const bool actual_defined = phase_angles_variant(GetParam(), p.i.data(), p.q.data(), actual.data(), n);
    EXPECT_EQ(actual_defined, expected_defined);
    EXPECT_FALSE(expected_defined) << "the points include (0, 0), whose angle the kernel leaves undefined";
    const std::size_t k = first_bit_difference(expected, actual);
    EXPECT_EQ(k, n) << "first difference at (" << p.i[k] << ", " << p.q[k] << ")";
    // The finite points' angles are those of the scalar arctangent.
    EXPECT_EQ(expected[0], arctangent_finite(p.q[0], p.i[0]));
}

TEST_P(KernelTarget, WrappedStepsMatchTheGeneralWrap) {
    FMANA_SKIP_UNLESS_SUPPORTED(GetParam());
    // Phases that step by every amount in [-2 pi, 2 pi], with the exact
    // boundaries (+-pi, +-2 pi in rounded form) and a tiny negative t that
    // rounds up to 2 pi when 2 pi is added.
    constexpr double kPi = std::numbers::pi;
    std::vector<double> phases = {0.0, kPi, -kPi, kPi, 0.0, -kPi, kPi, -1e-16, kPi, -3e-16, kPi, kPi, -kPi, -kPi};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    for (int k = 0; k < 5000; ++k) {
        phases.push_back(k % 7 == 0 ? (k % 2 == 0 ? kPi : -kPi) : angle(random));
    }
    phases.push_back(std::numeric_limits<double>::quiet_NaN());
    phases.push_back(1.0);
    const std::size_t n = phases.size();
    constexpr double kScale = 639375.0 / (2.0 * std::numbers::pi);
    std::vector<double> expected(n, 0.0);
    for (std::size_t j = 1; j < n; ++j) {
        expected[j] = wrap_phase_step(phases[j] - phases[j - 1]) * kScale;
    }
    std::vector<double> actual(n, 0.0);
    wrapped_steps_variant(GetParam(), phases.data(), n, kScale, actual.data());
    const std::size_t k = first_bit_difference(expected, actual);
    EXPECT_EQ(k, n) << "first difference at step " << k << " from " << phases[k - 1] << " to " << phases[k];
}

TEST_P(KernelTarget, DecimatingDotsMatchTheBaselineBitForBit) {
    FMANA_SKIP_UNLESS_SUPPORTED(GetParam());
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-1e5, 1e5);
    std::vector<double> input(20000);
    for (double& x : input) {
        x = value(random);
    }
    // Every table the demodulator decimates with, and odd lengths whose
    // remainder loop runs.
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{7}, std::size_t{19}, std::size_t{57}, std::size_t{81}, std::size_t{101}}) {
        std::vector<double> taps(length);
        for (double& t : taps) {
            t = value(random) * 1e-5;
        }
        for (const std::size_t stride : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
            const std::size_t count = (input.size() - length) / stride;
            std::vector<double> expected(count);
            std::vector<double> actual(count);
            decimating_dots_variant(CpuTarget::baseline, taps.data(), length, input.data(), stride, count,
                                    expected.data());
            decimating_dots_variant(GetParam(), taps.data(), length, input.data(), stride, count, actual.data());
            EXPECT_EQ(first_bit_difference(expected, actual), count) << length << " taps, stride " << stride;
            EXPECT_EQ(window_dot_variant(GetParam(), taps.data(), input.data() + stride, length), expected[1]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, KernelTarget, testing::all_cpu_targets(), testing::cpu_target_case_name);

}  // namespace
}  // namespace fmana
