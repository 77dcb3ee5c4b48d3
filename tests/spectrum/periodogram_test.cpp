// SPDX-License-Identifier: Apache-2.0
#include "spectrum/periodogram.hpp"

#include "dsp/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace fmana {
namespace {

// Checks windowed_periodogram on inputs whose bins can be worked out by hand, and complex_energy
// on two small inputs. Each periodogram test passes the sum of the squared window values as the
// energy and compares bins of the power it gets back. The FFT plan and the work buffer are built
// anew for each test, so nothing carries over between tests.
struct PeriodogramFixture : ::testing::Test {
    std::unique_ptr<FftPlan> plan = std::make_unique<FftPlan>();
    std::vector<std::complex<double>> work = std::vector<std::complex<double>>(32768);
};

TEST_F(PeriodogramFixture, ConstantWithRectangularWindowPutsLInBinZero) {
    const std::size_t length = 64;
    const std::vector<double> ones(length, 1.0);
    const std::vector<double> window(length, 1.0);
    // No power can be negative, so a bin left at -1 would fail the checks below.
    std::vector<double> power(length, -1.0);
    PeriodogramSegment segment;
    segment.i_samples = ones;
    segment.real_input = true;
    windowed_periodogram(segment, window, static_cast<double>(length), length, *plan, work, power);
    EXPECT_DOUBLE_EQ(power[0], static_cast<double>(length));  // L^2 / L
    for (std::size_t k = 1; k < length; ++k) {
        EXPECT_NEAR(power[k], 0.0, 1e-20) << k;
    }
}

TEST_F(PeriodogramFixture, SignOfQSelectsTheMirrorBin) {
    // exp(+i 2 pi 5 n / 64) lands on bin 5; with I - jQ it lands on bin 59.
    const std::size_t n = 64;
    std::vector<double> i_samples(n);
    std::vector<double> q_samples(n);
    for (std::size_t j = 0; j < n; ++j) {
        // Five whole turns in 64 samples put the tone exactly on a bin, so the rectangular window
        // leaks nothing into the others.
        const double angle = 2.0 * std::numbers::pi * 5.0 * static_cast<double>(j) / static_cast<double>(n);
        i_samples[j] = std::cos(angle);
        q_samples[j] = std::sin(angle);
    }
    const std::vector<double> window(n, 1.0);
    std::vector<double> power(n);
    PeriodogramSegment segment{i_samples, q_samples, false, 1.0};
    windowed_periodogram(segment, window, static_cast<double>(n), n, *plan, work, power);
    EXPECT_NEAR(power[5], static_cast<double>(n), 1e-9);
    EXPECT_NEAR(power[59], 0.0, 1e-9);

    // Conjugating the input moves bin 5 to 64 - 5 = 59. The second call must also overwrite
    // power[5], which still holds about 64.
    segment.q_sign = -1.0;
    windowed_periodogram(segment, window, static_cast<double>(n), n, *plan, work, power);
    EXPECT_NEAR(power[59], static_cast<double>(n), 1e-9);
    EXPECT_NEAR(power[5], 0.0, 1e-9);
}

TEST_F(PeriodogramFixture, ZeroPaddingAndEnergy) {
    // A 10-sample window padded to 16: bin 0 holds (sum W)^2 / U.
    std::vector<double> window(10);
    make_window(WindowType::hanning, window);
    // Both sums come from the window itself, so the expected value does not depend on its shape.
    double sum = 0.0;
    double energy = 0.0;
    for (const double w : window) {
        sum += w;
        energy += w * w;
    }
    const std::vector<double> ones(10, 1.0);
    std::vector<double> power(16);
    PeriodogramSegment segment;
    segment.i_samples = ones;
    segment.real_input = true;
    // The energy covers the 10 window samples, not the 16 points; the padding zeros add nothing to
    // bin 0.
    windowed_periodogram(segment, window, energy, 16, *plan, work, power);
    EXPECT_NEAR(power[0], sum * sum / energy, 1e-12);

    const std::vector<std::complex<double>> x = {{3.0, 4.0}, {1.0, 0.0}};
    // 9 + 16 + 1 + 0 = 26.
    EXPECT_DOUBLE_EQ(complex_energy(x), 26.0);
    EXPECT_EQ(complex_energy({}), 0.0);
}

}  // namespace
}  // namespace fmana
