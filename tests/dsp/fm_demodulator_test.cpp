// SPDX-License-Identifier: Apache-2.0
// The demodulation of a capture in pieces against the chain run over the
// whole capture in one call, and reset() against a new object: the state a
// block carries must make the cut invisible, to the last bit.
#include "dsp/fm_demodulator.hpp"
#include "dsp/fm_demod_chain.hpp"
#include "dsp/iq_decimator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace fmana {
namespace {

// FM of a 1 kHz tone at 50 kHz deviation with a 3 kHz carrier offset and
// a little seeded noise, so every bit of the phase path is exercised.
std::vector<std::complex<double>> fm_capture(std::size_t count, double rate_hz) {
    std::mt19937 generator(20261218);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<std::complex<double>> iq(count);
    double phase = 0.3;
    for (std::size_t k = 0; k < count; ++k) {
        const double t_s = static_cast<double>(k) / rate_hz;
        const double f_hz = 3000.0 + 50000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t_s);
        phase += 2.0 * std::numbers::pi * f_hz / rate_hz;
        iq[k] = std::polar(0.5, phase) + std::complex<double>(noise(generator), noise(generator));
    }
    return iq;
}

// The oracle: one chain, one call over the whole capture.
std::vector<double> in_one_call(const FmDemodSettings& settings, const std::vector<std::complex<double>>& iq) {
    FmDemodChain chain(settings);
    std::vector<double> i(iq.size());
    std::vector<double> q(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        i[k] = iq[k].real();
        q[k] = iq[k].imag();
    }
    std::vector<double> work_a(iq.size());
    std::vector<double> work_b(iq.size());
    std::vector<double> out(iq.size() / chain.factor() + 1);
    out.resize(chain.process(i, q, work_a, work_b, out));
    return out;
}

struct Case {
    FmDemodSettings settings;
    std::size_t count;
};

class FmDemodulatorPieces : public ::testing::TestWithParam<Case> {};

TEST_P(FmDemodulatorPieces, EqualTheChainInOneCall) {
    const Case& c = GetParam();
    const std::vector<std::complex<double>> iq = fm_capture(c.count, c.settings.input_rate_hz);
    const std::vector<double> expected = in_one_call(c.settings, iq);

    // Complex samples in calls of awkward sizes (each cut inside a piece).
    FmDemodulator demodulator(c.settings);
    std::vector<double> pieces;
    for (std::size_t from = 0, size = 1; from < iq.size(); from += size, size = size * 3 + 7) {
        demodulator.process(std::span(iq).subspan(from, std::min(size, iq.size() - from)), pieces);
    }
    EXPECT_EQ(pieces, expected);

    // After reset(), I and Q in two arrays in one call give the same again.
    demodulator.reset();
    std::vector<double> i, q, again;
    for (const std::complex<double>& s : iq) {
        i.push_back(s.real());
        q.push_back(s.imag());
    }
    demodulator.process(i, q, again);
    EXPECT_EQ(again, expected);
    EXPECT_DOUBLE_EQ(demodulator.output_rate_hz(),
                     c.settings.input_rate_hz / static_cast<double>(demodulator.chain().factor()));
}

constexpr double kLow_hz = 639375.0;
constexpr double kHigh_hz = 1278750.0;
INSTANTIATE_TEST_SUITE_P(
    Settings, FmDemodulatorPieces,
    ::testing::Values(Case{{.input_rate_hz = kLow_hz}, 0}, Case{{.input_rate_hz = kLow_hz}, 1},
                      Case{{.input_rate_hz = kLow_hz}, FmDemodulator::kPieceSamples},
                      Case{{.input_rate_hz = kLow_hz}, 3 * FmDemodulator::kPieceSamples + 17},
                      Case{{.input_rate_hz = kLow_hz, .decimation = DemodDecimation::by3}, 30001},
                      Case{{.input_rate_hz = kHigh_hz, .half_band_first = true}, 40003},
                      Case{{.input_rate_hz = kHigh_hz, .half_band_first = true, .decimation = DemodDecimation::by3},
                           40000}));

TEST(FmDemodChain, ResetForgetsTheCarriedState) {
    const std::vector<std::complex<double>> iq = fm_capture(5000, kHigh_hz);
    const FmDemodSettings settings{.input_rate_hz = kHigh_hz, .half_band_first = true};
    const std::vector<double> fresh = in_one_call(settings, iq);

    FmDemodulator used(settings);
    std::vector<double> ignored;
    used.process(std::span(iq).first(1234), ignored);  // history, phase and last phase all carried
    used.reset();
    std::vector<double> out;
    used.process(iq, out);
    EXPECT_EQ(out, fresh);
}

TEST(FmDemodChain, StartAgainstZeroPhaseKeepsTheFirstSample) {
    // A steady carrier at +10 kHz from phase 0: every deviation is 10 kHz,
    // the first one included, once the decimator's start-up has passed.
    constexpr std::size_t kCount = 6400;
    std::vector<double> i(kCount), q(kCount);
    for (std::size_t k = 0; k < kCount; ++k) {
        const double phase = 2.0 * std::numbers::pi * 10000.0 * static_cast<double>(k + 1) / kLow_hz;
        i[k] = std::cos(phase);
        q[k] = std::sin(phase);
    }
    FmDemodChain from_zero({.input_rate_hz = kLow_hz});
    from_zero.start_against_zero_phase();
    FmDemodChain fresh({.input_rate_hz = kLow_hz});
    EXPECT_TRUE(from_zero.has_previous());
    EXPECT_FALSE(fresh.has_previous());
    std::vector<double> work_a(kCount), work_b(kCount), a(kCount), b(kCount);
    const std::size_t na = from_zero.process(i, q, work_a, work_b, a);
    const std::size_t nb = fresh.process(i, q, work_a, work_b, b);
    // Against phase 0 every sample gives a deviation value; the fresh chain
    // takes the first only as its reference. Both keep positions 1, 6, 11 ...
    // of what they give.
    EXPECT_EQ(na, (kCount - 1) / 5 + 1);
    EXPECT_EQ(nb, (kCount - 2) / 5 + 1);
    // The steady state reads the carrier's offset: the tables' DC gain is 1
    // within 1e-5 (their design check), 0.1 Hz at 10 kHz.
    EXPECT_NEAR(a[na - 1], 10000.0, 0.1);
    EXPECT_NEAR(b[nb - 1], 10000.0, 0.1);
}

TEST(IqDecimator, ResetForgetsTheHistoryAndPhase) {
    const std::vector<std::complex<double>> iq = fm_capture(300, kLow_hz);
    const std::vector<double> taps = {0.1, 0.2, 0.4, 0.2, 0.1};
    IqDecimator fresh({.taps = taps, .factor = 3});
    IqDecimator used({.taps = taps, .factor = 3});
    std::vector<std::complex<double>> a(300), b(300);
    (void)used.process(std::span(iq).first(100), b);
    EXPECT_NE(used.phase(), 0U) << "100 inputs leave the phase at 2";
    used.reset();
    EXPECT_EQ(used.phase(), 0U);
    const std::size_t na = fresh.process(iq, a);
    const std::size_t nb = used.process(iq, b);
    ASSERT_EQ(na, nb);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace fmana
