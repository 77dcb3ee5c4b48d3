// SPDX-License-Identifier: Apache-2.0
// The FM modulator's noise: carrier-to-noise ratio in the stated bandwidth,
// I/Q balance, whiteness and seeding; and its argument checks.
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

namespace fmana::synth {
namespace {

// Tests the modulator's noise by generating the same capture with and without it and subtracting
// the two, which leaves the noise alone. Sums over that difference give the carrier-to-noise
// ratio, the I/Q balance and the correlation between neighbours for each table row. The remaining
// tests call fm_modulate directly to check seeding, empty input and the rejection of bad
// arguments.
struct NoiseCase {
    double cn_db, bandwidth_hz, rate_hz;
};

class CarrierToNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(CarrierToNoise, MeasuredRatioMatches) {
    const NoiseCase c = GetParam();
    FmModulatorSettings clean_settings;
    // The ratio stays at its default here; the subtraction below relies on this capture carrying
    // no noise.
    clean_settings.rate_hz = c.rate_hz;
    // Copied so that the two captures differ only in the noise fields. Any other difference would
    // be counted as noise.
    FmModulatorSettings noisy_settings = clean_settings;
    noisy_settings.carrier_to_noise_db = c.cn_db;
    noisy_settings.noise_bandwidth_hz = c.bandwidth_hz;
    noisy_settings.seed = 7;
    const MultiplexSettings multiplex = default_multiplex_settings();
    const Capture clean = generate_capture(multiplex, clean_settings, 0.25);
    const Capture noisy = generate_capture(multiplex, noisy_settings, 0.25);
    const double count = static_cast<double>(clean.iq.size());
    double carrier = 0.0;
    double noise = 0.0;
    double noise_i = 0.0;
    double noise_q = 0.0;
    // Sums each noise sample times the conjugate of the one before. The predecessor starts at
    // zero, so the first sample adds nothing.
    std::complex<double> lag1 = 0.0;
    std::complex<double> previous = 0.0;
    for (std::size_t n = 0; n < clean.iq.size(); ++n) {
        const std::complex<double> e = noisy.iq[n] - clean.iq[n];
        carrier += std::norm(clean.iq[n]);
        // This is the noise over the full sample rate. At 20 dB in 200 kHz with a 639375 Hz rate,
        // it should be 0.01 · 639375 / 200000, about 0.032 of the carrier.
        noise += std::norm(e);
        noise_i += e.real() * e.real();
        noise_q += e.imag() * e.imag();
        lag1 += e * std::conj(previous);
        previous = e;
    }
    // White noise: the part inside the bandwidth is B/fs of the total.
    const double measured_db = 10.0 * std::log10(carrier / (noise * c.bandwidth_hz / c.rate_hz));
    // 160000+ complex samples: the power estimate has a relative standard
    // deviation below 0.25 %, about 0.01 dB; 0.2 dB is the requirement.
    EXPECT_NEAR(measured_db, c.cn_db, 0.2);
    EXPECT_NEAR(measured_db, c.cn_db, 0.05) << "well inside the requirement";
    // The ratio of two such estimates scatters by about 0.5 % over 160000 samples, so 2 % is some
    // four sigma.
    EXPECT_NEAR(noise_i / noise_q, 1.0, 0.02) << "noise shared equally by I and Q";
    EXPECT_LT(std::abs(lag1) / noise, 0.01) << "white: no correlation between neighbours";
    // The reported noise power is the mean per sample over the full rate, not the share inside the
    // stated bandwidth.
    EXPECT_NEAR(noisy.truth.noise_power, noise / count, 0.01 * noise / count);
}

// The last row sets the bandwidth equal to the rate, so all the noise counts, and at -3 dB it has
// about twice the carrier's power.
INSTANTIATE_TEST_SUITE_P(Cases, CarrierToNoise,
                         ::testing::Values(NoiseCase{20.0, 200000.0, 639375.0}, NoiseCase{6.0, 120000.0, 639375.0},
                                           NoiseCase{40.0, 300000.0, 1278750.0}, NoiseCase{-3.0, 639375.0, 639375.0}));

TEST(FmModulator, SeedDecidesTheNoise) {
    // A constant multiplex shared by all three calls, so only the seed can make the outputs
    // differ.
    const std::vector<double> multiplex(1000, 1000.0);
    FmModulatorSettings settings;
    settings.carrier_to_noise_db = 10.0;
    const auto a = fm_modulate(multiplex, settings);
    const auto b = fm_modulate(multiplex, settings);
    // The first two calls use the default seed, so this value must differ from that default.
    settings.seed = 2;
    const auto c = fm_modulate(multiplex, settings);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(FmModulator, EmptyInputGivesEmptyOutput) {
    EXPECT_TRUE(fm_modulate({}, FmModulatorSettings{}).empty());
}

TEST(FmModulator, BadArgumentsAreRejected) {
    const std::vector<double> fine(10, 0.0);
    // Starts from fresh default settings on every call, so one bad value can't hide behind an
    // earlier one.
    const auto rejects = [&](auto&& change, const std::vector<double>& multiplex) {
        FmModulatorSettings settings;
        change(settings);
        EXPECT_THROW((void)fm_modulate(multiplex, settings), std::invalid_argument);
    };
    rejects([](FmModulatorSettings& s) { s.rate_hz = 0.0; }, fine);
    rejects([](FmModulatorSettings& s) { s.rate_hz = -639375.0; }, fine);
    rejects([](FmModulatorSettings& s) { s.rate_hz = std::nan(""); }, fine);
    rejects([](FmModulatorSettings& s) { s.amplitude = std::numeric_limits<double>::infinity(); }, fine);
    rejects([](FmModulatorSettings& s) { s.initial_phase_rad = std::nan(""); }, fine);
    rejects([](FmModulatorSettings& s) { s.carrier_to_noise_db = std::nan(""); }, fine);
    rejects(
        [](FmModulatorSettings& s) {
            // Requests noise, so that the bandwidth set next is actually in use.
            s.carrier_to_noise_db = 10.0;
            s.noise_bandwidth_hz = 1e7;
        },
        fine);
    rejects(
        [](FmModulatorSettings& s) {
            s.carrier_to_noise_db = 10.0;
            s.noise_bandwidth_hz = 0.0;
        },
        fine);
    // The first sample is valid, so the check has to look at more than the start of the input.
    rejects([](FmModulatorSettings&) {}, std::vector<double>{0.0, 330000.0});  // beyond fs/2
    rejects([](FmModulatorSettings&) {}, std::vector<double>{0.0, std::nan("")});
    // Half of 639375 Hz is 319687.5 Hz, so the offset alone is 0.5 Hz too high, even with an
    // all-zero multiplex.
    rejects([](FmModulatorSettings& s) { s.carrier_offset_hz = 319688.0; }, fine);
}

}  // namespace
}  // namespace fmana::synth
