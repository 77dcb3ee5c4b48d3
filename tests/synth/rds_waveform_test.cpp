// SPDX-License-Identifier: Apache-2.0
// The shaped biphase waveform against the transmitter filter integrated
// numerically here, its time offset, and times far from every bit.
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace fmana::synth {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate_hz = 639375.0;

// Impulse response of H_T(f) = cos(π f T/4), |f| <= 2/T, at t: the inverse
// Fourier transform 2∫_0^{2/T} cos(π f T/4) cos(2π f t) df by Simpson's rule
// (4000 intervals; the integrand has at most 20 periods over the band, so the
// rule's error is far below 1e-9 of the peak).
double shaped_impulse(double t_s, double bit_s) {
    constexpr int kIntervals = 4000;
    const double top_hz = 2.0 / bit_s;
    const double step_hz = top_hz / kIntervals;
    double sum = 0.0;
    for (int i = 0; i <= kIntervals; ++i) {
        const double f = step_hz * i;
        const double weight = (i == 0 || i == kIntervals) ? 1.0 : (i % 2 != 0 ? 4.0 : 2.0);
        sum += weight * std::cos(kPi * f * bit_s / 4.0) * std::cos(2.0 * kPi * f * t_s);
    }
    return 2.0 * sum * step_hz / 3.0;
}

TEST(RdsBiphaseWaveform, OneSymbolIsTheFilteredImpulsePair) {
    // A coded 1: +δ(t) - δ(t - T/2) through H_T. Six bit periods either side
    // of the symbol stay inside the span the generator evaluates (±8).
    const double bit_s = 1.0 / kRdsBitRate_hz;
    const std::vector<std::uint8_t> one{1};
    std::vector<double> out(static_cast<std::size_t>(12.0 * bit_s * kRate_hz));
    rds_biphase_waveform(one, kRdsBitRate_hz, kRate_hz, -6.0 * bit_s, out);
    std::vector<double> reference(out.size(), 0.0);
    double cross = 0.0;
    double energy = 0.0;
    double peak = 0.0;
    // Every third sample keeps the numerical integration quick.
    for (std::size_t n = 0; n < out.size(); n += 3) {
        const double t_s = static_cast<double>(n) / kRate_hz - 6.0 * bit_s;
        reference[n] = shaped_impulse(t_s, bit_s) - shaped_impulse(t_s - bit_s / 2.0, bit_s);
        cross += out[n] * reference[n];
        energy += reference[n] * reference[n];
        peak = std::max(peak, std::abs(reference[n]));
    }
    // The waveform is scaled to unit peak envelope; the shape must match.
    const double scale = cross / energy;
    EXPECT_GT(scale, 0.0) << "a coded 1 starts with the positive impulse";
    double worst = 0.0;
    for (std::size_t n = 0; n < out.size(); n += 3) {
        worst = std::max(worst, std::abs(out[n] - scale * reference[n]));
    }
    EXPECT_LT(worst, 1e-7 * scale * peak);
}

TEST(RdsBiphaseWaveform, TimeOffsetShiftsTheWaveform) {
    std::vector<std::uint8_t> coded(40);
    for (std::size_t k = 0; k < coded.size(); ++k) {
        coded[k] = static_cast<std::uint8_t>((k * 7 + k / 3) % 2);
    }
    std::vector<double> base(20000);
    rds_biphase_waveform(coded, kRdsBitRate_hz, kRate_hz, 0.0, base);
    constexpr std::size_t kShift = 1234;
    std::vector<double> shifted(base.size() - kShift);
    rds_biphase_waveform(coded, kRdsBitRate_hz, kRate_hz, static_cast<double>(kShift) / kRate_hz, shifted);
    for (std::size_t n = 0; n < shifted.size(); ++n) {
        // Only the rounding of the two time computations differs (~1e-12).
        ASSERT_NEAR(shifted[n], base[n + kShift], 1e-9) << "sample " << n;
    }
}

TEST(RdsBiphaseWaveform, FarFromTheBitsIsSilent) {
    // Times far beyond the last bit or before the first: no bit reaches there,
    // and the bit index never leaves the list.
    const std::vector<std::uint8_t> coded{1, 0, 1, 1};
    for (double offset_s : {1e17, -1e17, 1e300, -1e300, 3600.0}) {
        std::vector<double> out(64, 1.0);
        rds_biphase_waveform(coded, kRdsBitRate_hz, kRate_hz, offset_s, out);
        EXPECT_EQ(out, std::vector<double>(64, 0.0)) << offset_s;
    }
    std::vector<double> out(8, 1.0);
    rds_biphase_waveform({}, kRdsBitRate_hz, kRate_hz, 0.0, out);
    EXPECT_EQ(out, std::vector<double>(8, 0.0)) << "no bits";
}

}  // namespace
}  // namespace fmana::synth
