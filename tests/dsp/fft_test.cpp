// SPDX-License-Identifier: Apache-2.0
#include "dsp/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace fmana {
namespace {

using Complex = std::complex<double>;

// Checks the in-place radix-2 FFT in its two call forms, with a plan and without one, mainly
// against a slow direct DFT summed in long double. Seeded random signals go through the transform,
// and each bin checked must lie within a bound that grows with the length. Other cases use inputs
// whose spectrum is known in advance, or lengths that must come back unchanged. The transform
// overwrites its argument, so a test that needs the input for reference transforms a copy.
std::vector<Complex> random_signal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<Complex> x(n);
    for (Complex& value : x) {
        value = {normal(rng), normal(rng)};
    }
    return x;
}

// Direct DFT of one bin, in long double with the exact index product mod n.
Complex dft_bin(const std::vector<Complex>& x, std::size_t k) {
    const std::size_t n = x.size();
    long double re = 0.0L;
    long double im = 0.0L;
    for (std::size_t j = 0; j < n; ++j) {
        // Reducing j * k modulo n drops whole turns, so the angle stays within one turn and loses
        // no digits to a large argument. With n = 8, j = 3 and k = 5 the product 15 becomes 7,
        // seven eighths of a turn.
        const long double angle = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>((j * k) % n) /
                                  static_cast<long double>(n);
        re += static_cast<long double>(x[j].real()) * std::cos(angle) -
              static_cast<long double>(x[j].imag()) * std::sin(angle);
        im += static_cast<long double>(x[j].real()) * std::sin(angle) +
              static_cast<long double>(x[j].imag()) * std::cos(angle);
    }
    return {static_cast<double>(re), static_cast<double>(im)};
}

// Round-off of a radix-2 FFT grows like eps*log2(n) times the rms output
// magnitude sqrt(n) (unit-variance input); 50x margin over that bound.
double tolerance(std::size_t n) {
    // At n = 1 the logarithm is 0, which would make the bound 0 and fail the strict less-than even
    // on an exact result. For n = 1024 the bound is 50 * 2.2e-16 * 10 * 32, about 3.5e-12.
    const double order = std::max(1.0, std::log2(static_cast<double>(n)));
    return 50.0 * 2.2e-16 * order * std::sqrt(static_cast<double>(n));
}

class FftAgainstDft : public ::testing::TestWithParam<std::size_t> {
protected:
    // One plan, built before the first length runs, serves the whole suite.
    static void SetUpTestSuite() { plan_ = std::make_unique<FftPlan>(); }
    static std::unique_ptr<FftPlan> plan_;
};
std::unique_ptr<FftPlan> FftAgainstDft::plan_;

TEST_P(FftAgainstDft, BothFormsMatchDirectDft) {
    const std::size_t n = GetParam();
    // The seed depends on n, so each length has its own signal and a failure can be repeated.
    const std::vector<Complex> x = random_signal(n, 1234u + static_cast<unsigned>(n));
    std::vector<Complex> by_table = x;
    std::vector<Complex> by_recurrence = x;
    fft_radix2(by_table, *plan_);
    fft_radix2(by_recurrence);

    // Every bin up to 1024 points, about 64 spread bins above (the direct DFT
    // costs O(n) per bin).
    const std::size_t stride = n <= 1024 ? 1 : n / 64 + 1;
    // Above 1024 points the stride is odd, so the sample takes in both even and odd bins: 2048
    // points give stride 33 and bins 0, 33, 66 up to 2046.
    for (std::size_t k = 0; k < n; k += stride) {
        const Complex expected = dft_bin(x, k);
        ASSERT_LT(std::abs(by_table[k] - expected), tolerance(n)) << "table n=" << n << " k=" << k;
        ASSERT_LT(std::abs(by_recurrence[k] - expected), tolerance(n)) << "recurrence n=" << n << " k=" << k;
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftAgainstDft,
                         ::testing::Values(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
                                           32768));

TEST(Fft, TableAndRecurrenceAgreeToRoundingAtLargestSize) {
    const auto plan = std::make_unique<FftPlan>();
    const std::vector<Complex> x = random_signal(32768, 99);
    std::vector<Complex> a = x;
    std::vector<Complex> b = x;
    fft_radix2(a, *plan);
    fft_radix2(b);
    // No direct DFT is needed here, so all 32768 bins are compared, not just a sample.
    double worst = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        worst = std::max(worst, std::abs(a[k] - b[k]));
    }
    EXPECT_LT(worst, tolerance(32768));
}

TEST(Fft, OddLengthDataZeroPaddedToPowerOfTwo) {
    const auto plan = std::make_unique<FftPlan>();
    for (const std::size_t length : {3u, 5u, 7u, 33u, 1000u, 2435u}) {
        // Finds the smallest power of two that holds the data: 3 grows to 4, 1000 to 1024 and 2435
        // to 4096.
        std::size_t n = 1;
        while (n < length) {
            n *= 2;
        }
        std::vector<Complex> x = random_signal(length, static_cast<unsigned>(length));
        x.resize(n);  // zeros after the data
        std::vector<Complex> transformed = x;
        fft_radix2(transformed, *plan);
        const std::size_t stride = n <= 1024 ? 1 : 37;
        for (std::size_t k = 0; k < n; k += stride) {
            // The reference runs over the padded x, so the zeros count as samples and both sides
            // have n bins.
            ASSERT_LT(std::abs(transformed[k] - dft_bin(x, k)), tolerance(n)) << length << " k=" << k;
        }
    }
}

TEST(Fft, LengthOneAndImpulse) {
    const auto plan = std::make_unique<FftPlan>();
    std::vector<Complex> one = {{0.25, -3.0}};
    fft_radix2(one, *plan);
    EXPECT_EQ(one[0], Complex(0.25, -3.0));

    // A unit impulse at index 0 has the value 1 in every bin. The other inputs are zero and add no
    // rounding, so exact equality can be asked for.
    std::vector<Complex> impulse(64);
    impulse[0] = 1.0;
    fft_radix2(impulse, *plan);
    for (const Complex& value : impulse) {
        EXPECT_EQ(value, Complex(1.0, 0.0));
    }
}

TEST(Fft, UnsupportedLengthsLeaveDataUntouched) {
    const auto plan = std::make_unique<FftPlan>();
    // 2^21 points is beyond the largest order.
    std::vector<Complex> huge(std::size_t{1} << 21, Complex(1.0, 2.0));
    fft_radix2(huge, *plan);
    fft_radix2(huge);
    // A transform of this constant signal would gather the whole sum in bin 0, so an unchanged
    // first value shows that neither form ran.
    EXPECT_EQ(huge.front(), Complex(1.0, 2.0));
    EXPECT_EQ(huge.back(), Complex(1.0, 2.0));

    // Not a power of two: the transform would not be a DFT.
    std::vector<Complex> odd(1000, Complex(1.0, 0.0));
    fft_radix2(odd, *plan);
    EXPECT_EQ(odd[0], Complex(1.0, 0.0));
    EXPECT_EQ(odd[999], Complex(1.0, 0.0));

    std::vector<Complex> empty;
    fft_radix2(empty, *plan);  // nothing to do, nothing touched
    EXPECT_TRUE(empty.empty());
}

TEST(Fft, LargestOrderUsesRecurrenceBeyondTable) {
    // 2^16 points, beyond the plan's tables: the recurrence does the work.
    // A tone on bin 12345 must land there alone.
    const auto plan = std::make_unique<FftPlan>();
    const std::size_t n = std::size_t{1} << 16;
    const std::size_t bin = 12345;
    std::vector<Complex> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The positive angle cancels the DFT's negative one at k = bin. The opposite sign would
        // put the tone on bin 65536 - 12345 = 53191.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>((j * bin) % n) / static_cast<double>(n);
        x[j] = {std::cos(angle), std::sin(angle)};
    }
    fft_radix2(x, *plan);
    // All n unit samples add in phase on this bin, so its magnitude is n = 65536.
    EXPECT_NEAR(std::abs(x[bin]), static_cast<double>(n), 1e-6);
    double leakage = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k != bin) {
            leakage = std::max(leakage, std::abs(x[k]));
        }
    }
    EXPECT_LT(leakage, 1e-7);  // round-off only: ~eps * n * log2(n)
}

}  // namespace
}  // namespace fmana
