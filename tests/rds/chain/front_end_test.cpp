// SPDX-License-Identifier: Apache-2.0
// The front end's tables by spectral regions, its mixing and decimation
// against a direct evaluation, and its rate rules.
#include "rds/chain/front_end.hpp"
#include "rds/chain/rds_messages.hpp"
#include "rds/code/rds_tables.hpp"

#include <gtest/gtest.h>
#include <limits>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace fmana {
namespace {

// Evaluates the polynomials b and a in powers of 1/z on the unit circle at w radians per sample
// and returns the size of their ratio in dB. With a = {1} the denominator is 1, so the result is
// the gain of a plain FIR table. A response of exactly zero gives minus infinity, which fails
// every min_db.
double level_db(std::span<const double> b, std::span<const double> a, double f_hz, double rate_hz) {
    const double w = 2.0 * std::numbers::pi * f_hz / rate_hz;
    std::complex<double> num = 0.0;
    std::complex<double> den = 0.0;
    for (std::size_t k = 0; k < b.size(); ++k) {
        num += b[k] * std::polar(1.0, -w * static_cast<double>(k));
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        den += a[k] * std::polar(1.0, -w * static_cast<double>(k));
    }
    return 20.0 * std::log10(std::abs(num / den));
}

// Both edges belong to the region, and the level must stay between min_db and max_db at each
// tested frequency.
struct Region {
    double lo_hz, hi_hz, min_db, max_db;
};

// b and a are spans and own nothing, so the arrays behind them must live until the parameterised
// tests have run; a temporary array here would leave them dangling.
struct TableCase {
    std::string name;
    std::span<const double> b;
    std::span<const double> a;
    double rate_hz;
    std::vector<Region> regions;
};

class RdsTableTest : public ::testing::TestWithParam<TableCase> {};

// The regions the RDS signal needs: the first stages pass the RDS band (57 kHz
// ± 2.4 kHz, at 0 Hz after mixing) flat and stop what decimation would fold
// onto it; the second stage passes the data spectrum (most of it below
// 2 kHz) and stops above 3.9 kHz; the high-pass removes DC only.
TEST_P(RdsTableTest, MeetsItsRegions) {
    const TableCase& c = GetParam();
    {
        for (std::size_t k = 0; k < c.b.size(); ++k) {
            EXPECT_EQ(c.b[k], c.b[c.b.size() - 1 - k]) << "linear phase needs exact symmetry, tap " << k;
        }
    }
    for (const Region& r : c.regions) {
        // 201 points with both edges included: 30700 to 63937.5 Hz is tested every 166.1875 Hz,
        // 490 to 510 Hz every 0.1 Hz.
        for (int i = 0; i <= 200; ++i) {
            const double f = r.lo_hz + (r.hi_hz - r.lo_hz) * i / 200.0;
            const double db = level_db(c.b, c.a, f, c.rate_hz);
            EXPECT_GE(db, r.min_db) << c.name << " at " << f << " Hz";
            EXPECT_LE(db, r.max_db) << c.name << " at " << f << " Hz";
        }
    }
}

// Denominator of a filter without feedback. It stands at namespace scope because the table cases
// keep spans to it.
const std::array<double, 1> kFir = {1.0};

// The rates follow the decimation: 127875 / 3 and 213125 / 5 are both 42625 Hz, so one second
// stage serves both inputs, and 42625 / 4 = 10656.25 Hz is the high-pass rate. The last region of
// each table ends at half its rate. Floors of -300 and -400 dB are so low that in practice only
// the upper limit counts there.
INSTANTIATE_TEST_SUITE_P(
    Tables, RdsTableTest,
    ::testing::Values(
        TableCase{"first21",
                  kRdsFirstStage21,
                  kFir,
                  127875.0,
                  {{0, 2400, -0.01, 0.01}, {0, 8000, -0.5, 0.1}, {16400, 17400, -4, -2}, {30700, 63937.5, -300, -39}}},
        TableCase{
            "first41",
            kRdsFirstStage41,
            kFir,
            213125.0,
            {{0, 2400, -0.01, 0.01}, {0, 10000, -0.2, 0.1}, {17500, 18500, -4, -2}, {29300, 106562.5, -300, -39}}},
        TableCase{
            "second61",
            kRdsSecondStage61,
            kFir,
            42625.0,
            {{0, 1200, -0.5, 0.1}, {1640, 1740, -1.3, -0.7}, {2060, 2160, -3.5, -2.5}, {3920, 21312.5, -300, -39}}},
        TableCase{"highpass51",
                  kRdsHighPass51,
                  kFir,
                  10656.25,
                  {{0, 10, -400, -60}, {340, 400, -4.5, -2}, {490, 510, -1, -0.4}, {700, 5328.125, -0.1, 0.1}}}),
    [](const auto& case_info) { return case_info.param.name; });

// Direct evaluation: u[s] = √2·x[s]·cos(ω s + φ) with the library cosine,
// each kept output a full convolution with zero before the signal.
std::vector<double> direct(const std::vector<double>& x, double rate_hz, std::size_t d, double offset_hz,
                           double phase_rad, bool high_pass) {
    // offset_hz is the offset of the 57 kHz carrier, not of the pilot. The index s runs over the
    // whole input, so the front end must not restart its oscillator phase at the split.
    const double omega = 2.0 * std::numbers::pi * (57000.0 + offset_hz) / rate_hz;
    std::vector<double> u(x.size());
    for (std::size_t s = 0; s < x.size(); ++s) {
        u[s] = std::numbers::sqrt2 * x[s] * std::cos(omega * static_cast<double>(s) + phase_rad);
    }
    // Causal sum for output n. The test i <= n treats samples before the signal as zero and keeps
    // the unsigned n - i from wrapping.
    const auto convolve_at = [](std::span<const double> h, const std::vector<double>& v, std::size_t n) {
        double sum = 0.0;
        for (std::size_t i = 0; i < h.size() && i <= n; ++i) {
            sum += h[i] * v[n - i];
        }
        return sum;
    };
    // The explicit span on one branch lets the other table convert to the same type.
    const std::span<const double> h1 = d == 3 ? std::span<const double>(kRdsFirstStage21) : kRdsFirstStage41;
    // Only full groups of d samples give an output: 37 samples at d = 3 give 12 values here and 3
    // after the second stage, at d = 5 they give 7 and then 1.
    std::vector<double> y(x.size() / d);
    for (std::size_t v = 0; v < y.size(); ++v) {
        y[v] = convolve_at(h1, u, d * v);
    }
    std::vector<double> z(y.size() / 4);
    for (std::size_t v = 0; v < z.size(); ++v) {
        z[v] = convolve_at(kRdsSecondStage61, y, 4 * v);
    }
    // The high-pass runs at the final rate and drops nothing, so the output count is the same with
    // and without it.
    if (high_pass) {
        std::vector<double> w(z.size());
        for (std::size_t v = 0; v < z.size(); ++v) {
            w[v] = convolve_at(kRdsHighPass51, z, v);
        }
        return w;
    }
    return z;
}

// Lengths 0, 1, odd, not a multiple of 4·D, and past the split point, both
// rates, with and without the high-pass: the fast path (polyphase, rotated
// oscillator, split input) equals the direct evaluation to rounding.
TEST(RdsFrontEnd, MatchesDirectEvaluation) {
    // One generator feeds all cases in turn, so changing the order or the lengths changes the
    // samples of the later cases.
    std::mt19937_64 random(5);
    std::normal_distribution<double> sample(0.0, 1000.0);
    for (const double rate_hz : {127875.0, 213125.0}) {
        for (const std::size_t n :
             {std::size_t{0}, std::size_t{1}, std::size_t{37}, std::size_t{4001}, std::size_t{40000}}) {
            for (const bool high_pass : {false, true}) {
                std::vector<double> x(n);
                for (double& v : x) {
                    v = sample(random);
                }
                FrontEndSettings s;
                s.rate_hz = rate_hz;
                s.carrier_from_signal = false;
                s.pilot_offset_hz = 0.7;  // carrier +2.1 Hz
                s.pilot_phase_rad = 0.4;
                s.phase_offset_rad = 2.0;  // carrier phase 2.0 - 1.2
                s.high_pass = high_pass;
                // 40000 samples split into 32768 and 7232; shorter inputs leave the second span
                // empty. 32768 leaves a remainder of 8 for both 12 and 20, so the split falls
                // inside a decimation group and filter state must carry across it.
                const std::size_t split = std::min<std::size_t>(n, 32768);
                // 12 is the smaller total decimation, so the room also suffices for 20, and the
                // extra element keeps the buffer non-empty at n = 0.
                std::vector<double> out(n / 12 + 1, -1.0);
                const auto r = rds_front_end({std::span(x).first(split), std::span(x).subspan(split)}, s, out, {});
                ASSERT_EQ(r.outcome, FrontEndOutcome::done);
                const std::size_t d = rate_hz == 127875.0 ? 3 : 5;
                // The carrier is three times the 19 kHz pilot, so pilot errors count threefold: 3
                // · 0.7 = 2.1 Hz, and 2.0 - 3 · 0.4 = 0.8 rad.
                const auto expected = direct(x, rate_hz, d, 2.1, 0.8, high_pass);
                // Must stop the test on a mismatch, since the loop below indexes out by the
                // expected count. Lengths 0 and 1 succeed with no output.
                ASSERT_EQ(r.baseband_count, expected.size()) << n;
                EXPECT_DOUBLE_EQ(r.baseband_rate_hz, rate_hz / static_cast<double>(4 * d));
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    // Rounding of the rotated oscillator and of the sums: 1e-9 of the samples' 1000.
                    ASSERT_NEAR(out[k], expected[k], 1e-6) << rate_hz << " n " << n << " k " << k;
                }
            }
        }
    }
}

// A decimation of 0 means the rate is unsupported; small deviations from the two nominal rates are
// accepted, and NaN and infinity are refused.
TEST(RdsFrontEnd, RateRules) {
    EXPECT_EQ(rds_first_decimation(127875.0), 3U);
    EXPECT_EQ(rds_first_decimation(127875.5), 3U);
    EXPECT_EQ(rds_first_decimation(127874.0), 3U);
    EXPECT_EQ(rds_first_decimation(213125.0), 5U);
    EXPECT_EQ(rds_first_decimation(213125.7), 5U);  // near 213125: decimation by 5 too
    EXPECT_EQ(rds_first_decimation(200000.0), 0U);
    EXPECT_EQ(rds_first_decimation(std::nan("")), 0U);
    EXPECT_EQ(rds_first_decimation(std::numeric_limits<double>::infinity()), 0U);

    std::vector<double> x(6000, 1.0);
    std::vector<double> out(1000);
    FrontEndSettings s;
    s.rate_hz = 200000.0;
    const auto bad = rds_front_end({x, {}}, s, out, out);
    EXPECT_EQ(bad.outcome, FrontEndOutcome::bad_rate);
    EXPECT_EQ(bad.message, "RDS: unsupported sampling rate!");
    s.rate_hz = 127875.0;
    std::vector<double> quadrature(1000);
    // 6000 samples at 127875 Hz give 6000 / 12 = 500 outputs, so 100 places are too few and 1000
    // are enough.
    const auto small = rds_front_end({x, {}}, s, std::span(out).first(100), quadrature);
    EXPECT_EQ(small.outcome, FrontEndOutcome::no_room);
    EXPECT_EQ(small.message, rds_message::kBadCount);
    // With the default carrier setting the quadrature buffer needs room as well; the pilot-driven
    // calls pass an empty one.
    const auto no_scratch = rds_front_end({x, {}}, s, out, std::span(quadrature).first(100));
    EXPECT_EQ(no_scratch.outcome, FrontEndOutcome::no_room);
}

TEST(RdsFrontEnd, PilotCarrierWithZerosIsExactly57kHz) {
    std::vector<double> x(6000, 1.0);
    std::vector<double> out(1000);
    FrontEndSettings s;
    s.carrier_from_signal = false;
    const auto r = rds_front_end({x, {}}, s, out, {});
    EXPECT_EQ(r.carrier.offset_hz, 0.0);
    EXPECT_EQ(r.carrier.phase_rad, 0.0);
    // 6000 / 12 = 500 also shows that the default rate decimates by 3 first; by 5 it would be 300.
    EXPECT_EQ(r.baseband_count, 500U);
}

}  // namespace
}  // namespace fmana
