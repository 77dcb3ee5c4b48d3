// SPDX-License-Identifier: Apache-2.0
// Bit detection on baseband signals with known bits: rectangular biphase as
// the simplest exact case, and the generator's shaped biphase in white
// noise against the error rate that theory gives.
#include "rds/chain/bit_detect.hpp"
#include "rds/chain/rds_messages.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace fmana {
namespace {

constexpr double kRate_hz = kRdsBasebandRate_hz;

std::vector<std::uint8_t> random_bits(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bits(n);
    for (auto& b : bits) {
        b = static_cast<std::uint8_t>(random() & 1U);
    }
    return bits;
}

// Rectangular biphase of the differentially coded data: symbol k covers
// [k, k + 1) bit periods, +a for its first half and -a for its second, with
// a = +1 for a coded 1. offset_bits: the signal starts that far into symbol 0.
std::vector<double> rectangular(const std::vector<std::uint8_t>& data, double bit_rate_hz, double offset_bits,
                                std::size_t leading_zeros = 0, double amplitude = 1.0) {
    const auto coded = synth::rds_differential_encode(data);
    const auto samples =
        static_cast<std::size_t>((static_cast<double>(data.size()) - offset_bits) * kRate_hz / bit_rate_hz);
    std::vector<double> w(leading_zeros + samples, 0.0);
    for (std::size_t n = 0; n < samples; ++n) {
        const double position = static_cast<double>(n) * bit_rate_hz / kRate_hz + offset_bits;
        const auto k = static_cast<std::size_t>(position);
        const double a = coded[k] != 0 ? amplitude : -amplitude;
        w[leading_zeros + n] = position - static_cast<double>(k) < 0.5 ? a : -a;
    }
    return w;
}

struct Detected {
    BitDetectResult result;
    std::vector<std::uint8_t> bits;
    std::vector<double> soft;
};

Detected detect(const std::vector<double>& w, double rate_hz = kRate_hz) {
    Detected d;
    d.bits.assign(kRdsMaxBits, 9);
    d.soft.assign(kRdsMaxBits, 0.0);
    d.result = rds_detect_bits(w, rate_hz, d.bits, d.soft);
    d.bits.resize(d.result.bit_count);
    d.soft.resize(d.result.bit_count);
    return d;
}

// Bits of detected (from its second: the first has no known predecessor)
// that equal the data at the offset where they fit best: returns the number
// of compared bits and of errors there.
struct Match {
    std::size_t offset = 0, compared = 0, errors = 0;
};
Match best_match(const std::vector<std::uint8_t>& detected, const std::vector<std::uint8_t>& data,
                 std::size_t leading = 0) {
    Match best;
    best.errors = std::numeric_limits<std::size_t>::max();
    for (std::size_t offset = 0; offset <= 3; ++offset) {
        Match m{offset, 0, 0};
        for (std::size_t i = leading + 1; i < detected.size() && i - leading + offset < data.size(); ++i) {
            ++m.compared;
            m.errors += detected[i] != data[i - leading + offset] ? 1 : 0;
        }
        if (m.errors < best.errors) {
            best = m;
        }
    }
    return best;
}

TEST(RdsBitDetect, TemplateIsTheSampledBiphaseSymbol) {
    // The rounded template values of the two-symbol correlator.
    const double expected[] = {0.2916,  0.7029,  1.0,     0.9055,  0.3607, -0.3792, -0.9142, -0.9963, -0.6921,
                               -0.6921, -0.9963, -0.9142, -0.3792, 0.3607, 0.9055,  1.0,     0.7029,  0.2916};
    const auto g = rds_symbol_template();
    double energy = 0.0;
    for (std::size_t k = 0; k < g.size(); ++k) {
        EXPECT_NEAR(g[k], expected[k], 5e-5) << k;  // the table's rounding
        energy += g[k] * g[k];
    }
    EXPECT_NEAR(energy, 9.96, 0.005);
}

// 300 bits at exactly 1187.5 bit/s: every bit after the first is the data
// bit, and the soft values of a unit signal are one symbol's template sum
// (6.24 when aligned; 5 to 7 allows the alignment within half a sample).
TEST(RdsBitDetect, CleanRectangularBiphase) {
    const auto data = random_bits(300, 1);
    const auto d = detect(rectangular(data, kRdsBitRate_hz, 0.0));
    ASSERT_EQ(d.result.outcome, DetectOutcome::detected);
    EXPECT_GE(d.result.bit_count, 299U);
    const Match m = best_match(d.bits, data);
    EXPECT_EQ(m.offset, 0U);
    EXPECT_GE(m.compared, 298U);
    EXPECT_EQ(m.errors, 0U);
    for (const double s : d.soft) {
        EXPECT_GE(std::abs(s), 5.0);
        EXPECT_LE(std::abs(s), 7.0);
    }
}

struct VariantCase {
    const char* name;
    double offset_bits;
    std::size_t leading_zeros;
    double amplitude;
    double rate_error;  // relative bit-rate error
    std::size_t bits;
    std::size_t min_compared;
};

// Timing variants: each decodes every bit it reports after the first
// without a lost or repeated bit.
TEST(RdsBitDetect, VariantsLoseNoBit) {
    const VariantCase cases[] = {
        {"0.37 bit late", 0.37, 0, 1.0, 0.0, 300, 297},
        {"500 zeros first", 0.0, 500, 1.0, 0.0, 300, 298},
        {"amplitude 1e-6", 0.0, 0, 1e-6, 0.0, 300, 298},
        {"rate +0.03 %", 0.0, 0, 1.0, 3e-4, 2080, 2077},
        {"rate -0.03 %", 0.0, 0, 1.0, -3e-4, 2080, 2077},
        {"rate -0.03 %, half a bit late", 0.5, 0, 1.0, -3e-4, 2080, 2076},
    };
    for (const VariantCase& c : cases) {
        const auto data = random_bits(c.bits, 7);
        const auto w =
            rectangular(data, kRdsBitRate_hz * (1.0 + c.rate_error), c.offset_bits, c.leading_zeros, c.amplitude);
        const auto d = detect(w);
        ASSERT_EQ(d.result.outcome, DetectOutcome::detected) << c.name;
        // 500 zero samples hold 55 bit periods: those leading bits are zero.
        const std::size_t leading = c.leading_zeros == 0 ? 0 : 55;
        const Match m = best_match(d.bits, data, leading);
        EXPECT_EQ(m.errors, 0U) << c.name;
        EXPECT_GE(m.compared, c.min_compared) << c.name;
    }
}

TEST(RdsBitDetect, SmallAmplitudeGivesTheSameBits) {
    const auto data = random_bits(300, 3);
    const auto one = detect(rectangular(data, kRdsBitRate_hz, 0.2, 0, 1.0));
    const auto tiny = detect(rectangular(data, kRdsBitRate_hz, 0.2, 0, 1e-6));
    EXPECT_EQ(one.bits, tiny.bits);
}

// The generator's shaped biphase in white Gaussian noise. Coherent
// detection of differentially coded BPSK errs with 2p(1 - p), p = Q(√(2Eb/N0)):
// 2.4 % at Eb/N0 = 4 dB, 0.04 % at 8 dB. The one-symbol template sampled
// on the nearest sample costs well under 1 dB; the bounds allow 1.5 dB.
TEST(RdsBitDetect, ErrorRateInNoiseFollowsTheory) {
    struct NoiseCase {
        double eb_n0_db;
        double max_error_rate;  // theory at Eb/N0 - 1.5 dB
    };
    const NoiseCase cases[] = {{4.0, 0.058}, {8.0, 0.0039}};
    const auto data = random_bits(2080, 11);
    const auto coded = synth::rds_differential_encode(data);
    const auto count = static_cast<std::size_t>(2080.0 * kRate_hz / kRdsBitRate_hz);
    std::vector<double> clean(count);
    synth::rds_biphase_waveform(coded, kRdsBitRate_hz, kRate_hz, 0.0, clean);
    double power = 0.0;
    for (const double v : clean) {
        power += v * v;
    }
    const double bit_energy = power / 2080.0;
    for (const NoiseCase& c : cases) {
        // N0/2 is the noise variance per sample.
        const double sigma = std::sqrt(bit_energy / std::pow(10.0, c.eb_n0_db / 10.0) / 2.0);
        std::mt19937_64 random(99);
        std::normal_distribution<double> noise(0.0, sigma);
        std::vector<double> w = clean;
        for (double& v : w) {
            v += noise(random);
        }
        const auto d = detect(w);
        ASSERT_EQ(d.result.outcome, DetectOutcome::detected);
        const Match m = best_match(d.bits, data);
        EXPECT_GE(m.compared, 2070U) << c.eb_n0_db;
        const double rate = static_cast<double>(m.errors) / static_cast<double>(m.compared);
        EXPECT_LE(rate, c.max_error_rate) << c.eb_n0_db << " dB";
        RecordProperty("errors_at_" + std::to_string(static_cast<int>(c.eb_n0_db)) + "_db", static_cast<int>(m.errors));
    }
}

TEST(RdsBitDetect, FailuresGiveTheirMessages) {
    const auto data = random_bits(100, 5);
    const auto good = rectangular(data, kRdsBitRate_hz, 0.0);
    auto with_nan = good;
    with_nan[40] = std::numeric_limits<double>::quiet_NaN();
    struct FailureCase {
        const char* name;
        std::vector<double> w;
        double rate_hz;
        DetectOutcome outcome;
        std::string_view message;
    };
    const FailureCase cases[] = {
        {"35 samples", std::vector<double>(good.begin(), good.begin() + 35), kRate_hz, DetectOutcome::too_short,
         "insufficient data to process rbds data"},
        {"10000 Hz", good, 10000.0, DetectOutcome::bad_rate, "rbds detect: invalid sampling rate!"},
        {"NaN rate", good, std::numeric_limits<double>::quiet_NaN(), DetectOutcome::bad_rate,
         "rbds detect: invalid sampling rate!"},
        {"infinite rate", good, std::numeric_limits<double>::infinity(), DetectOutcome::bad_rate,
         "rbds detect: invalid sampling rate!"},
        {"silence", std::vector<double>(2000, 0.0), kRate_hz, DetectOutcome::no_data,
         "rbds detect: no valid RBDS data!"},
        {"NaN sample", with_nan, kRate_hz, DetectOutcome::no_data, "rbds detect: no valid RBDS data!"},
    };
    for (const FailureCase& c : cases) {
        const auto d = detect(c.w, c.rate_hz);
        EXPECT_EQ(d.result.outcome, c.outcome) << c.name;
        EXPECT_EQ(d.result.message, c.message) << c.name;
        EXPECT_EQ(d.result.bit_count, 0U) << c.name;
    }
    // 10656.25 ± 0.5 Hz is accepted.
    EXPECT_EQ(detect(good, kRate_hz + 0.5).result.outcome, DetectOutcome::detected);
}

// Output never exceeds the caller's room.
TEST(RdsBitDetect, WritesNoMoreThanTheRoomGiven) {
    const auto w = rectangular(random_bits(300, 2), kRdsBitRate_hz, 0.0);
    std::vector<std::uint8_t> bits(50, 7);
    std::vector<double> soft(60, 0.0);
    const auto r = rds_detect_bits(w, kRate_hz, std::span(bits).first(40), soft);
    EXPECT_EQ(r.bit_count, 40U);
    EXPECT_EQ(bits[40], 7);
}

}  // namespace
}  // namespace fmana
