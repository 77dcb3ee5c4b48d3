// SPDX-License-Identifier: Apache-2.0
// The stereo multiplex and its FM modulation, checked by independent
// computation: instantaneous frequency of the I/Q, correlation for pilot,
// audio and RDS, a coherent RDS demodulator and the (26,16) check of every
// received block.
#include "support/measure.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace fmana::synth {
namespace {

using test::angle_difference;
using test::fit_sine;

constexpr double kPi = std::numbers::pi;
constexpr double kRate_hz = 639375.0;
constexpr std::size_t kCount = 127875;  // 0.2 s: whole cycles of 19 kHz and of 1 kHz

// The carrier phase sin(k·θ + extra) of the k-th pilot harmonic, computed here.
double harmonic_phase(const PilotSettings& pilot, int k, std::size_t n, double rate_hz) {
    const double cycles = (kPilotFrequency_hz + pilot.frequency_offset_hz) * static_cast<double>(n) / rate_hz;
    return k * (2.0 * kPi * (cycles - std::floor(cycles)) + pilot.phase_rad);
}

// ---- FM modulation ---------------------------------------------------------

class InstantaneousFrequency : public ::testing::TestWithParam<double> {};

TEST_P(InstantaneousFrequency, EqualsTheMultiplex) {
    const double rate_hz = GetParam();
    FmModulatorSettings modulator;
    modulator.rate_hz = rate_hz;
    modulator.carrier_offset_hz = 12500.0;
    modulator.initial_phase_rad = 1.0;
    const Capture capture = generate_capture(default_multiplex_settings(), modulator, 0.05);
    const std::vector<double>& m = capture.truth.multiplex_hz;
    ASSERT_EQ(capture.iq.size(), static_cast<std::size_t>(std::round(0.05 * rate_hz)));
    const std::vector<double> f = test::instantaneous_frequency(capture.iq, rate_hz);
    // Double precision phases: each sample's phase carries a few 1e-16 rad of
    // rounding, i.e. 1e-11 Hz at these rates; 1e-9 of the peak deviation is 7.5e-5 Hz.
    const double tolerance_hz = 1e-9 * kDefaultPeakDeviation_hz;
    double worst_hz = 0.0;
    double peak_hz = 0.0;
    for (std::size_t n = 1; n < m.size(); ++n) {
        worst_hz = std::max(worst_hz, std::abs(f[n - 1] - (modulator.carrier_offset_hz + m[n])));
        peak_hz = std::max(peak_hz, std::abs(f[n - 1] - modulator.carrier_offset_hz));
    }
    EXPECT_LT(worst_hz, tolerance_hz);
    EXPECT_NEAR(peak_hz, kDefaultPeakDeviation_hz, 1e-9 * kDefaultPeakDeviation_hz)
        << "the audio is scaled to 75 kHz total peak (sample 0 excluded)";
    // The first sample has advanced one step from the initial phase.
    const double first = 1.0 + 2.0 * kPi * (modulator.carrier_offset_hz + m[0]) / rate_hz;
    EXPECT_NEAR(angle_difference(std::arg(capture.iq[0]), first), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(capture.iq[7]), modulator.amplitude, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Rates, InstantaneousFrequency, ::testing::Values(639375.0, 1278750.0, 250000.0));

// ---- scaling -------------------------------------------------------------

TEST(MultiplexScaling, TotalPeakIsExact) {
    const GroundTruth truth = compose_multiplex(default_multiplex_settings(), kRate_hz, kCount);
    double peak = 0.0;
    double power = 0.0;
    for (double v : truth.multiplex_hz) {
        peak = std::max(peak, std::abs(v));
        power += v * v;
    }
    EXPECT_NEAR(peak, 75000.0, 75000.0 * 1e-12);
    EXPECT_DOUBLE_EQ(truth.peak_deviation_hz, peak);
    EXPECT_NEAR(truth.rms_deviation_hz, std::sqrt(power / kCount), 1e-6);
    // Audio takes what pilot and RDS leave: between 75 - 6.75 - 3 and 75 kHz.
    EXPECT_GT(truth.audio_deviation_hz, 75000.0 - 6750.0 - 3000.0 - 1.0);
    EXPECT_LT(truth.audio_deviation_hz, 75000.0);
}

TEST(MultiplexScaling, PilotAndRdsAboveTheTotalAreRejected) {
    MultiplexSettings settings = default_multiplex_settings();
    settings.pilot.deviation_hz = 70000.0;
    settings.rds.deviation_hz = 10000.0;
    EXPECT_THROW((void)compose_multiplex(settings, kRate_hz, 1000), std::invalid_argument);
}

// ---- stereo audio ----------------------------------------------------------

struct StereoCase {
    double left, right;  // amplitudes of a 1 kHz tone, full scale 1
};

class StereoAudio : public ::testing::TestWithParam<StereoCase> {};

TEST_P(StereoAudio, SumAndDifferenceCarryTheChannels) {
    const StereoCase c = GetParam();
    MultiplexSettings settings;
    settings.rds.enabled = false;
    settings.audio_deviation_hz = 40000.0;
    settings.pilot.phase_rad = 0.9;
    if (c.left != 0.0) {
        settings.left.tones = {{1000.0, c.left, 0.0}};
    }
    if (c.right != 0.0) {
        settings.right.tones = {{1000.0, c.right, 0.0}};
    }
    const GroundTruth truth = compose_multiplex(settings, kRate_hz, kCount);
    // Sum: correlate the multiplex at 1 kHz. Difference: demodulate with
    // 2·sin(2θ) computed here, then correlate at 1 kHz. Whole cycles of every
    // component make the other terms vanish to rounding (~1e-6 Hz).
    std::vector<double> difference(kCount);
    for (std::size_t n = 0; n < kCount; ++n) {
        difference[n] = 2.0 * truth.multiplex_hz[n] * std::sin(harmonic_phase(settings.pilot, 2, n, kRate_hz));
    }
    const double sum_hz = 40000.0 * (c.left + c.right) / 2.0;
    const double difference_hz = 40000.0 * (c.left - c.right) / 2.0;
    const test::SineFit sum = fit_sine(truth.multiplex_hz, kRate_hz, 1000.0);
    const test::SineFit diff = fit_sine(difference, kRate_hz, 1000.0);
    EXPECT_NEAR(sum.amplitude, std::abs(sum_hz), 1e-3);
    EXPECT_NEAR(diff.amplitude, std::abs(difference_hz), 1e-3);
    if (difference_hz != 0.0) {
        EXPECT_NEAR(std::abs(angle_difference(diff.phase_rad, 0.0)), difference_hz > 0 ? 0.0 : kPi, 1e-6);
    }
    EXPECT_DOUBLE_EQ(truth.tones.front().deviation_hz, 40000.0 * std::max(c.left, c.right));
}

INSTANTIATE_TEST_SUITE_P(Channels, StereoAudio,
                         ::testing::Values(StereoCase{1.0, 0.0}, StereoCase{0.0, 1.0}, StereoCase{0.5, 0.5},
                                           StereoCase{0.5, -0.5}));

TEST(MonoMultiplex, HasNoPilotAndHalvesEachChannel) {
    MultiplexSettings settings = default_multiplex_settings();
    settings.stereo = false;
    settings.rds.enabled = false;
    const GroundTruth truth = compose_multiplex(settings, kRate_hz, kCount);
    EXPECT_LT(fit_sine(truth.multiplex_hz, kRate_hz, 19000.0).amplitude, 1e-6);
    EXPECT_LT(fit_sine(truth.multiplex_hz, kRate_hz, 39000.0).amplitude, 1e-6);
    // A left-only tone appears at half its deviation in (L+R)/2, which alone
    // reaches 75 kHz, so the full-scale tone gets 150 kHz. The scaling uses
    // the largest sample, which may miss the crest of the sine by up to
    // 1 - cos(π f/fs) = 1.2e-5 of it.
    EXPECT_NEAR(fit_sine(truth.multiplex_hz, kRate_hz, 1000.0).amplitude, 75000.0, 75000.0 * 1.3e-5);
    EXPECT_NEAR(truth.audio_deviation_hz, 150000.0, 150000.0 * 1.3e-5);
    EXPECT_GE(truth.audio_deviation_hz, 150000.0);
}

// ---- pilot ---------------------------------------------------------------

struct PilotCase {
    double phase_rad, offset_hz, deviation_hz;
};

class Pilot : public ::testing::TestWithParam<PilotCase> {};

TEST_P(Pilot, LevelAndPhaseRecoveredByCorrelation) {
    const PilotCase c = GetParam();
    MultiplexSettings settings = default_multiplex_settings();
    settings.pilot = {c.deviation_hz, c.phase_rad, c.offset_hz};
    const GroundTruth truth = compose_multiplex(settings, kRate_hz, kCount);
    const test::SineFit fit = fit_sine(truth.multiplex_hz, kRate_hz, kPilotFrequency_hz + c.offset_hz);
    // RDS lies 36 kHz away: with a 0.2 s rectangular window its leakage is of
    // order 3000 Hz / (π·36000·0.2) ≈ 0.13 Hz; a 2.5 Hz offset leaves half a
    // cycle, whose image leaks 6750 / (2π·38000·0.2) ≈ 0.14 Hz.
    EXPECT_NEAR(fit.amplitude, c.deviation_hz, 1.0);
    EXPECT_NEAR(angle_difference(fit.phase_rad, c.phase_rad), 0.0, 1e-3);
    EXPECT_DOUBLE_EQ(truth.pilot_frequency_hz, kPilotFrequency_hz + c.offset_hz);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pilot,
                         ::testing::Values(PilotCase{0.0, 0.0, 6750.0}, PilotCase{0.7, 0.0, 6750.0},
                                           PilotCase{-2.5, 0.0, 9000.0}, PilotCase{1.0, 2.5, 6750.0}));

// ---- RDS -----------------------------------------------------------------

struct RdsCase {
    double pilot_phase_rad, rds_phase_rad;
    bool stereo;
    double free_offset_hz;
};

class RdsSubcarrier : public ::testing::TestWithParam<RdsCase> {};

TEST_P(RdsSubcarrier, InjectionAndPhaseRecoveredByCorrelation) {
    const RdsCase c = GetParam();
    MultiplexSettings settings = default_multiplex_settings();
    settings.stereo = c.stereo;
    settings.pilot.phase_rad = c.pilot_phase_rad;
    settings.rds.phase_rad = c.rds_phase_rad;
    settings.rds.free_frequency_offset_hz = c.free_offset_hz;
    settings.rds.deviation_hz = 4000.0;
    const GroundTruth truth = compose_multiplex(settings, kRate_hz, kCount);
    // Correlate with the data signal on the expected carrier, in phase and in quadrature.
    double in_phase = 0.0;
    double quadrature = 0.0;
    double energy = 0.0;
    for (std::size_t n = 0; n < kCount; ++n) {
        double carrier = 0.0;
        if (c.stereo) {
            carrier = harmonic_phase(settings.pilot, 3, n, kRate_hz) + c.rds_phase_rad;
        } else {
            const double cycles = (57000.0 + c.free_offset_hz) * static_cast<double>(n) / kRate_hz;
            carrier = 2.0 * kPi * (cycles - std::floor(cycles)) + c.rds_phase_rad;
        }
        const double reference = truth.rds_baseband[n] * std::sin(carrier);
        in_phase += truth.multiplex_hz[n] * reference;
        quadrature += truth.multiplex_hz[n] * truth.rds_baseband[n] * std::cos(carrier);
        energy += reference * reference;
    }
    // Audio and pilot lie at least 15 kHz from the RDS band; what leaks into
    // a 0.2 s correlation is far below 0.1 % of the injection.
    EXPECT_NEAR(in_phase / energy, 4000.0, 4.0);
    EXPECT_LT(std::abs(quadrature / in_phase), 1e-3) << "subcarrier locked at the stated phase";
    EXPECT_DOUBLE_EQ(truth.rds_bit_rate_hz, truth.rds_carrier_hz / 48.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RdsSubcarrier,
                         ::testing::Values(RdsCase{0.0, 0.0, true, 0.0}, RdsCase{0.7, 0.0, true, 0.0},
                                           RdsCase{0.7, kPi / 2, true, 0.0}, RdsCase{0.0, 0.4, false, 1.5}));

TEST(RdsBaseband, IsBandLimitedAndBoundedByOne) {
    const GroundTruth truth = compose_multiplex(default_multiplex_settings(), kRate_hz, kCount);
    const std::vector<double>& b = truth.rds_baseband;
    const double peak = std::max(*std::max_element(b.begin(), b.end()), -*std::min_element(b.begin(), b.end()));
    // Unit peak envelope: no pattern exceeds 1 (the envelope's maximum is
    // found on a grid, within about 1e-6); random data comes near it.
    EXPECT_LE(peak, 1.0 + 1e-5);
    EXPECT_GT(peak, 0.6);
    // H_T(f) = cos(πfT/4) is zero above 2/T = 2375 Hz. Hann-windowed
    // correlations: power in 2.5..6 kHz against power in 0.3..2 kHz; the
    // pulse cut at ±8 bits leaks about 1e-4 in amplitude, 1e-8 in power.
    std::vector<double> windowed(b.size());
    for (std::size_t n = 0; n < b.size(); ++n) {
        windowed[n] = b[n] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(n) / static_cast<double>(b.size())));
    }
    auto band_power = [&](double lo_hz, double hi_hz) {
        double power = 0.0;
        for (int step = 0; lo_hz + 25.0 * step <= hi_hz; ++step) {
            power += std::pow(fit_sine(windowed, kRate_hz, lo_hz + 25.0 * step).amplitude, 2);
        }
        return power;
    };
    EXPECT_LT(band_power(2500.0, 6000.0), 1e-6 * band_power(300.0, 2000.0));
}

// An independent receiver: coherent demodulation with the pilot's third
// harmonic, integrate-and-dump over the two halves of each biphase symbol
// (impulses at kT and kT + T/2), differential decoding.
std::vector<std::uint8_t> receive_bits(const GroundTruth& truth, const PilotSettings& pilot, double rds_phase_rad) {
    const double rate_hz = truth.rate_hz;
    const double bit_s = 48.0 / (3.0 * (kPilotFrequency_hz + pilot.frequency_offset_hz));
    const auto symbols = static_cast<std::size_t>(static_cast<double>(truth.multiplex_hz.size()) / rate_hz / bit_s - 1);
    std::vector<std::uint8_t> bits;
    std::uint8_t previous = 0;
    for (std::size_t k = 0; k < symbols; ++k) {
        double first = 0.0;
        double second = 0.0;
        const auto symbol = static_cast<double>(k);
        const auto begin = static_cast<std::size_t>(std::max(0.0, std::ceil((symbol - 0.25) * bit_s * rate_hz)));
        const auto end = static_cast<std::size_t>(std::ceil((symbol + 0.75) * bit_s * rate_hz));
        const double middle_s = (symbol + 0.25) * bit_s;
        for (std::size_t n = begin; n < end; ++n) {
            const double y = truth.multiplex_hz[n] * std::sin(harmonic_phase(pilot, 3, n, rate_hz) + rds_phase_rad);
            (static_cast<double>(n) / rate_hz < middle_s ? first : second) += y;
        }
        const std::uint8_t coded = first > second ? 1 : 0;
        bits.push_back(coded ^ previous);
        previous = coded;
    }
    return bits;
}

TEST(RdsStream, ReceivedBitsAreTheGroupsAndEveryBlockChecks) {
    MultiplexSettings settings;
    settings.rds.program.radiotext = "HELLO WORLD";
    settings.pilot.phase_rad = 0.3;
    settings.rds.bit_errors = {30, 131};
    const GroundTruth truth = compose_multiplex(settings, kRate_hz, 2 * kCount);  // 0.4 s, 475 bits
    const std::vector<std::uint8_t> received = receive_bits(truth, settings.pilot, 0.0);
    ASSERT_GE(received.size(), 416U);
    for (std::size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(received[i], truth.rds_bits[i]) << "bit " << i;
    }
    // Every block of the received groups satisfies the (26,16) check with its
    // offset word, except the two that carry the deliberate errors.
    const std::vector<std::uint8_t> clean = rds_group_bits(truth.rds_groups);
    int failing = 0;
    for (std::size_t block = 0; block + 1 <= received.size() / 26; ++block) {
        std::uint32_t word = 0;
        std::uint32_t reg = 0;
        for (std::size_t i = 0; i < 26; ++i) {
            const std::uint32_t bit = received[26 * block + i];
            word = (word << 1) | bit;
            reg = (reg << 1) | bit;
            if (reg & 0x400U) {
                reg ^= 0x5B9U;  // g(x) = x^10+x^8+x^7+x^5+x^4+x^3+1
            }
        }
        const RdsOffset offset = truth.rds_groups[block / 4].offsets[block % 4];
        if (reg != rds_offset_word(offset)) {
            ++failing;
            EXPECT_TRUE(block == 30 / 26 || block == 131 / 26) << "block " << block;
        }
    }
    EXPECT_EQ(failing, 2);
    int flipped = 0;
    for (std::size_t i = 0; i < received.size(); ++i) {
        flipped += received[i] != clean[i];
    }
    EXPECT_EQ(flipped, 2);
    EXPECT_EQ(truth.rds_groups[0].blocks[0], settings.rds.program.pi);
}

TEST(RdsStream, ReferenceTransmissionCycles) {
    MultiplexSettings settings;
    settings.rds.program.raw_groups = rds_reference_groups("HELLO", 5);
    const GroundTruth truth = compose_multiplex(settings, kRate_hz, 1000);
    ASSERT_GE(truth.rds_groups.size(), 1U);
    for (std::size_t g = 0; g < truth.rds_groups.size(); ++g) {
        EXPECT_EQ(truth.rds_groups[g].blocks[1], 0x23C0 + g % 2);
    }
}

// ---- bad input -------------------------------------------------------------

TEST(Multiplex, BadSettingsAreRejected) {
    const auto rejects = [](auto&& change, std::size_t count = 1000, double rate_hz = kRate_hz) {
        MultiplexSettings settings = default_multiplex_settings();
        change(settings);
        EXPECT_THROW((void)compose_multiplex(settings, rate_hz, count), std::invalid_argument);
    };
    rejects([](MultiplexSettings&) {}, 1000, 100000.0);  // too low a rate for RDS at 57 kHz
    // A free carrier at 59.9 kHz reaches 62.3 kHz, beyond half of 120 kHz.
    rejects(
        [](MultiplexSettings& s) {
            s.stereo = false;
            s.rds.free_frequency_offset_hz = 2900.0;
        },
        1000, 120000.0);
    rejects([](MultiplexSettings& s) { s.pilot.phase_rad = std::nan(""); });
    rejects([](MultiplexSettings& s) { s.pilot.frequency_offset_hz = std::numeric_limits<double>::infinity(); });
    rejects([](MultiplexSettings& s) { s.rds.deviation_hz = std::nan(""); });
    rejects([](MultiplexSettings& s) { s.rds.bit_errors = {100000}; });
    rejects([](MultiplexSettings& s) { s.audio_deviation_hz = -1.0; });
    rejects([](MultiplexSettings& s) { s.total_peak_deviation_hz = 0.0; });
    rejects([](MultiplexSettings& s) {
        s.rds.program.ps = "x";
        s.rds.program.pty = -1;
    });
    FmModulatorSettings modulator;
    EXPECT_THROW((void)generate_capture(default_multiplex_settings(), modulator, 0.0), std::invalid_argument);
    EXPECT_THROW((void)generate_capture(default_multiplex_settings(), modulator, -1.0), std::invalid_argument);
    EXPECT_THROW((void)generate_capture(default_multiplex_settings(), modulator, std::nan("")), std::invalid_argument);
    EXPECT_THROW((void)generate_capture(default_multiplex_settings(), modulator, 1e6), std::invalid_argument);
    // Carrier offset plus 75 kHz peak beyond half of a 250 kHz rate.
    modulator.rate_hz = 250000.0;
    modulator.carrier_offset_hz = 60000.0;
    EXPECT_THROW((void)generate_capture(default_multiplex_settings(), modulator, 0.01), std::invalid_argument);
}

}  // namespace
}  // namespace fmana::synth

namespace fmana::synth {
namespace {

TEST(RdsStream, BitClockErrorScalesTheBitRateOnly) {
    MultiplexSettings settings;
    settings.rds.bit_rate_error_ppm = 300.0;
    const GroundTruth fast = compose_multiplex(settings, kRate_hz, kCount);
    EXPECT_DOUBLE_EQ(fast.rds_bit_rate_hz, 57000.0 / 48.0 * 1.0003);
    EXPECT_DOUBLE_EQ(fast.rds_carrier_hz, 57000.0);  // the subcarrier stays three times the pilot
    // The same bits, sent sooner.
    settings.rds.bit_rate_error_ppm = 0.0;
    const GroundTruth nominal = compose_multiplex(settings, kRate_hz, kCount);
    const std::size_t bits = std::min(fast.rds_bits.size(), nominal.rds_bits.size());
    EXPECT_TRUE(std::equal(fast.rds_bits.begin(), fast.rds_bits.begin() + static_cast<std::ptrdiff_t>(bits),
                           nominal.rds_bits.begin()));
    EXPECT_NE(fast.rds_baseband, nominal.rds_baseband);
    for (const double ppm : {1001.0, -1001.0, std::numeric_limits<double>::quiet_NaN()}) {
        settings.rds.bit_rate_error_ppm = ppm;
        EXPECT_THROW((void)compose_multiplex(settings, kRate_hz, kCount), std::invalid_argument) << ppm;
    }
}

}  // namespace
}  // namespace fmana::synth
