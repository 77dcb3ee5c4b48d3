// SPDX-License-Identifier: Apache-2.0
#include "analyzer_fixture.hpp"

#include "dsp/window.hpp"

#include <numeric>
#include <random>

namespace fmana::test {
namespace {

constexpr double kMpxRate_hz = 127875.0;
constexpr double kIqRate_hz = 639375.0;

// fs * sum(W^2) / (sum W)^2 of a window of the given length, computed here.
double noise_bandwidth(WindowType type, std::size_t length, double rate_hz) {
    std::vector<double> w(length);
    make_window(type, w);
    double sum = 0.0;
    double energy = 0.0;
    for (const double value : w) {
        sum += value;
        energy += value * value;
    }
    return rate_hz * energy / (sum * sum);
}

// ---- Physics -----------------------------------------------------------------

struct ToneCase {
    const char* window;
    double amplitude;
    int bin;  // offset from 0 Hz in FFT bins
};

class ComplexToneOnBin : public AnalyzerTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ComplexToneOnBin, ReadsTwentyLogAmplitude) {
    const ToneCase c = GetParam();
    // fs/4096 per bin at RBW 100 Hz for Blackman-Harris and Hann, 8192 for flattop.
    run(c.window, request(kMpxRate_hz, 100.0, 1.0, 32768.0));  // learn N first
    ASSERT_EQ(result->status, 1.0) << summary_message();
    const std::size_t n = points();
    const double bin_hz = kMpxRate_hz / static_cast<double>(n);
    complex_tone(c.amplitude, c.bin * bin_hz, kMpxRate_hz);
    run(c.window, request(kMpxRate_hz, 100.0, 1.0, 32768.0));
    ASSERT_EQ(result->status, 1.0);
    const std::size_t index = n / 2 + static_cast<std::size_t>(c.bin);
    EXPECT_NEAR(frequency_at(index), c.bin * bin_hz, 1e-6);
    // On a bin centre there is no scalloping loss: round-off only.
    EXPECT_NEAR(level_at(index), 20.0 * std::log10(c.amplitude), 1e-9);
    // The mirror frequency holds only side lobes, far down for the tapered
    // windows (the rectangular window's are not).
    if (std::string_view(c.window) != "rect") {
        const std::size_t mirror = n / 2 - static_cast<std::size_t>(c.bin);
        EXPECT_LT(level_at(mirror), 20.0 * std::log10(c.amplitude) - 80.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ComplexToneOnBin,
                         ::testing::Values(ToneCase{"blackmanharris", 1.0, 100}, ToneCase{"blackmanharris", 0.01, 37},
                                           ToneCase{"hanning", 3.0, 250}, ToneCase{"flattop", 0.5, 1000},
                                           ToneCase{"rect", 2.0, 11}));

TEST_F(AnalyzerTest, RealSineIsSplitBetweenPlusAndMinusF) {
    const double bin_hz = kMpxRate_hz / 4096.0;
    const double f = 160.0 * bin_hz;
    for (std::size_t k = 0; k < i_samples.size(); ++k) {
        i_samples[k] = 2.0 * std::cos(2.0 * std::numbers::pi * f * static_cast<double>(k) / kMpxRate_hz);
    }
    AnalyzerRequest r = request(kMpxRate_hz, 100.0, 1.0, 32768.0);
    r.real_input = 1.0;
    run("blackmanharris", r);
    ASSERT_EQ(points(), 4096u);
    // Each half carries amplitude a/2: 20 log10(1) = 0 dB. The other half
    // leaks in through the far side lobes, 320 bins away: below -150 dB,
    // a level error under 1e-6 dB.
    EXPECT_NEAR(level_at(2048 + 160), 0.0, 1e-6);
    EXPECT_NEAR(level_at(2048 - 160), 0.0, 1e-6);
}

TEST_F(AnalyzerTest, InvertSwapsPositiveAndNegativeFrequencies) {
    const double bin_hz = kMpxRate_hz / 4096.0;
    complex_tone(1.0, 300.0 * bin_hz, kMpxRate_hz);
    AnalyzerRequest r = request(kMpxRate_hz, 100.0, 1.0, 32768.0);
    r.invert = 1.0;
    run("blackmanharris", r);
    EXPECT_NEAR(level_at(2048 - 300), 0.0, 1e-9);
    EXPECT_LT(level_at(2048 + 300), -80.0);
}

TEST_F(AnalyzerTest, WhiteNoiseReadsItsPowerInOneNoiseBandwidth) {
    std::mt19937 rng(20240611u);
    const double power = 0.04;  // total power of the complex noise
    std::normal_distribution<double> normal(0.0, std::sqrt(power / 2.0));
    for (std::size_t k = 0; k < 32768; ++k) {
        i_samples[k] = normal(rng);
        q_samples[k] = normal(rng);
    }
    run("blackmanharris", request(kMpxRate_hz, 100.0, 1.0, 32768.0));
    ASSERT_EQ(result->status, 1.0);
    double mean = 0.0;
    for (std::size_t k = 0; k < points(); ++k) {
        mean += std::pow(10.0, level_at(k) / 10.0);
    }
    mean /= static_cast<double>(points());
    const double expected_db = 10.0 * std::log10(power * result->summary.noise_bw_hz / kMpxRate_hz);
    // 4096 bins x 25 half-overlapping segments: the mean of ~5e4 effectively
    // independent chi-square(2) values has a relative spread of ~0.5 %, 0.02 dB;
    // 0.1 dB leaves a five-sigma margin.
    EXPECT_NEAR(10.0 * std::log10(mean), expected_db, 0.1);
}

// ---- Window lengths, FFT lengths and figures -----------------------------------

TEST_F(AnalyzerTest, BlackmanHarrisAt100HzOnMultiplexRate) {
    run("blackmanharris", request(kMpxRate_hz, 100.0, 1.0, 32768.0));
    ASSERT_EQ(result->status, 1.0);
    const SpectrumSummary& s = result->summary;
    EXPECT_EQ(s.points, 4096.0);
    EXPECT_EQ(result->count, 4096.0);
    EXPECT_EQ(s.rbw_hz, 100.0);
    EXPECT_DOUBLE_EQ(s.fft_ratio, 4096.0 / 1279.0);
    // The window is 2436 samples long (L = 2434.808, plus 0.808, rounded).
    EXPECT_NEAR(s.noise_bw_hz, noise_bandwidth(WindowType::blackmanharris, 2436, kMpxRate_hz), 1e-9);
    EXPECT_NEAR(s.bw_correction_db, -10.0 * std::log10(s.noise_bw_hz), 1e-9);
    EXPECT_EQ(s.windowed_marker, -1.0);
    EXPECT_EQ(s.zero_marker, 0.0);
    EXPECT_EQ(s.first_freq_hz, -kMpxRate_hz / 2.0);
    EXPECT_EQ(frequency_at(2048), 0.0);
    EXPECT_DOUBLE_EQ(s.last_freq_hz, kMpxRate_hz / 2.0 - kMpxRate_hz / 4096.0);
    EXPECT_DOUBLE_EQ(s.bin_width_hz, kMpxRate_hz / 4096.0);
    EXPECT_EQ(s.unwindowed_flag, 0.0);
}

TEST_F(AnalyzerTest, TwentyFiveSegmentsAreAveraged) {
    // Segments start every 1218 samples; the 25th covers 29233 .. 31668
    // (counted from 1). An impulse at its centre (30450, also the last point
    // of segment 24) is seen by those two segments and divided by 25.
    i_samples[30449] = 1.0;
    run("blackmanharris", request(kMpxRate_hz, 100.0, 1.0, 32768.0));
    std::vector<double> w(2436);
    make_window(WindowType::blackmanharris, w);
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    const double expected = (w[1217] * w[1217] + w[2435] * w[2435]) / 25.0 / (sum * sum);
    EXPECT_NEAR(level_at(100), 10.0 * std::log10(expected), 1e-9);
}

TEST_F(AnalyzerTest, FlattopWindowIsOddLength) {
    run("flattop", request(kMpxRate_hz, 100.0, 1.0, 32768.0));
    ASSERT_EQ(result->status, 1.0);
    EXPECT_NEAR(result->summary.noise_bw_hz, noise_bandwidth(WindowType::flattop, 4787, kMpxRate_hz), 1e-9);
    EXPECT_EQ(result->summary.points, 8192.0);  // max(4787, 2*1279) -> 8192
}

TEST_F(AnalyzerTest, FlattopAveragesTwentyFourSegments) {
    // Overlap 3590, hop 1197: segment 24 starts at 1 + 23*1197 = 27532 and
    // covers 27532 .. 32318; an impulse at 32318 falls into segment 24 only
    // (segment 23 ends at 31121), at the window's last point.
    i_samples[32317] = 1.0;
    run("flattop", request(kMpxRate_hz, 100.0, 1.0, 32768.0));
    std::vector<double> w(4787);
    make_window(WindowType::flattop, w);
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    const double expected = w[4786] * w[4786] / 24.0 / (sum * sum);
    EXPECT_NEAR(level_at(10), 10.0 * std::log10(expected), 1e-9);
}

TEST_F(AnalyzerTest, RectangularAt1kHzOnDoubleRate) {
    run("rect", request(1278750.0, 1000.0, 1.0, 32768.0));
    ASSERT_EQ(result->status, 1.0);
    EXPECT_EQ(result->summary.points, 4096.0);
    // A rectangular window of 1133 samples: ENBW = fs/1133.
    EXPECT_NEAR(result->summary.noise_bw_hz, 1278750.0 / 1133.0, 1e-9);
}

TEST_F(AnalyzerTest, LengthModeTakesTheWindowFromThePoints) {
    AnalyzerRequest r = request(kMpxRate_hz, 0.0, 1.0, 32768.0);
    r.fft_points = 4096.0;
    run("hanning", r);
    ASSERT_EQ(result->status, 1.0);
    EXPECT_DOUBLE_EQ(result->summary.rbw_hz, 1.432861 * kMpxRate_hz / 4096.0);
    EXPECT_NEAR(result->summary.noise_bw_hz, noise_bandwidth(WindowType::hanning, 4096, kMpxRate_hz), 1e-9);
    // round(4096/1.432861) = 2859 bins per RBW-based length, twice oversampled: 8192.
    EXPECT_EQ(result->summary.points, 8192.0);
}

TEST_F(AnalyzerTest, FifteenCharacterInstance) {
    complex_tone(1.0, 0.0, kIqRate_hz);
    const std::array<char, 15> good = name_field<15>("blackmanharris ");
    spectrum_analyzer(std::span<const char, 15>(good), request(kIqRate_hz, 1000.0, 1.0, 32768.0), *work, *result);
    EXPECT_EQ(result->status, 1.0);
    EXPECT_NEAR(level_at(points() / 2), 0.0, 1e-9);

    const std::array<char, 15> unterminated = name_field<15>("blackmanharrisx");
    spectrum_analyzer(std::span<const char, 15>(unterminated), request(kIqRate_hz, 1000.0, 1.0, 32768.0), *work,
                      *result);
    EXPECT_EQ(result->status, 0.0);
    EXPECT_EQ(summary_message(), "unsupported window type!");
}

// ---- Unwindowed path -------------------------------------------------------------

TEST_F(AnalyzerTest, UnwindowedConstantReadsZeroDbAtZeroHz) {
    std::fill(i_samples.begin(), i_samples.begin() + 1024, 1.0);
    AnalyzerRequest r = request(kMpxRate_hz, 0.0, 500.0, 600.0);  // the range is ignored
    r.fft_points = 1024.0;
    run("none", r);
    ASSERT_EQ(result->status, 1.0);
    EXPECT_EQ(result->summary.points, 1024.0);
    EXPECT_EQ(frequency_at(512), 0.0);
    EXPECT_EQ(level_at(512), 0.0);
    EXPECT_EQ(level_at(513), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(level_at(0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(result->summary.unwindowed_flag, 1.0);
    EXPECT_EQ(result->summary.fft_ratio, 1.0);
    EXPECT_DOUBLE_EQ(result->summary.rbw_hz, 0.884766 * kMpxRate_hz / 1024.0);
    EXPECT_DOUBLE_EQ(result->summary.noise_bw_hz, kMpxRate_hz / 1024.0);
}

TEST_F(AnalyzerTest, UnwindowedSizeMustBeAPowerOfTwo) {
    AnalyzerRequest r = request(kMpxRate_hz, 0.0, 1.0, 1000.0);
    r.fft_points = 1000.0;
    run("none", r);
    EXPECT_EQ(result->status, 0.0);
    EXPECT_EQ(summary_message(), "unwindowed FFT size must be a power of two.");
}

// ---- Failures ------------------------------------------------------------------------

struct FailureCase {
    const char* window;
    double rate_hz;
    double rbw_hz;
    double last;
    double oversampling;
    std::string_view message;
};

class AnalyzerFailure : public AnalyzerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AnalyzerFailure, ReportsItsMessageWithItsLength) {
    const FailureCase c = GetParam();
    AnalyzerRequest r = request(c.rate_hz, c.rbw_hz, 1.0, c.last);
    r.oversampling = c.oversampling;
    result->status = 1.0;
    run(c.window, r);
    EXPECT_EQ(result->status, 0.0);
    EXPECT_EQ(summary_message(), c.message);
    EXPECT_EQ(result->summary.message_len, static_cast<double>(c.message.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, AnalyzerFailure,
    ::testing::Values(
        FailureCase{"blackmanharris", kMpxRate_hz, 5.0, 32768.0, -1.0, "resolution bandwidth too small."},
        FailureCase{"hamming", kMpxRate_hz, 100.0, 32768.0, -1.0, "unsupported window type!"},
        FailureCase{"nuttall", kMpxRate_hz, 100.0, 32768.0, -1.0, "unsupported window type!"},
        FailureCase{"blackmanharris", 1278750.0, 10.0, 65536.0, -1.0, "max allowed window length exceeded!"},
        FailureCase{"blackmanharris", kMpxRate_hz, 100.0, 2000.0, -1.0, "input length not support res bw."},
        FailureCase{"blackmanharris", kMpxRate_hz, 100.0, 2500.0, -1.0, "NFFT larger than length of input."},
        FailureCase{"blackmanharris", kMpxRate_hz, 10.0, 65536.0, 4.0, "max NFFT size exceeded, increase ResBW!"},
        // A rate that gives a window shorter than one sample.
        FailureCase{"hanning", 0.0, 100.0, 32768.0, -1.0, "input length not support res bw."},
        FailureCase{"hanning", std::numeric_limits<double>::quiet_NaN(), 100.0, 32768.0, -1.0,
                    "input length not support res bw."}));

TEST_F(AnalyzerTest, MessageLengthsAreExact) {
    EXPECT_EQ(analyzer_message(AnalyzerError::rbw_too_small).size(), 31u);
    EXPECT_EQ(analyzer_message(AnalyzerError::unsupported_window).size(), 24u);
    EXPECT_EQ(analyzer_message(AnalyzerError::window_too_long).size(), 35u);
    EXPECT_EQ(analyzer_message(AnalyzerError::input_too_short).size(), 32u);
    EXPECT_EQ(analyzer_message(AnalyzerError::nfft_exceeds_input).size(), 33u);
    EXPECT_EQ(analyzer_message(AnalyzerError::nfft_too_large).size(), 39u);
}

TEST_F(AnalyzerTest, RateMustBePositiveAndFiniteInEveryMode) {
    // The RBW mode fails through its window length; the length mode (4096
    // points, no RBW) and the unwindowed path would otherwise report success
    // with a meaningless axis.
    complex_tone(1.0, 0.0, kMpxRate_hz);
    AnalyzerRequest r = request(kMpxRate_hz, 0.0, 1.0, 32768.0);
    r.fft_points = 4096.0;
    for (const double rate_hz :
         {0.0, -kMpxRate_hz, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        r.rate_hz = rate_hz;
        for (const char* window : {"hanning", "rect", "none"}) {
            result->status = 1.0;
            run(window, r);
            EXPECT_EQ(result->status, 0.0) << window << " at " << rate_hz << " Hz";
            EXPECT_EQ(summary_message(), "input length not support res bw.") << window << " at " << rate_hz << " Hz";
        }
    }
}

TEST_F(AnalyzerTest, RangeOutsideTheArraysIsRefused) {
    run("hanning", request(kMpxRate_hz, 1000.0, 0.0, 4000.0));
    EXPECT_EQ(result->status, 0.0);
    run("hanning", request(kMpxRate_hz, 1000.0, 60000.0, 70000.0));
    EXPECT_EQ(result->status, 0.0);
    run("hanning", request(kMpxRate_hz, 1000.0, 1.0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(result->status, 0.0);
    EXPECT_EQ(summary_message(), "input length not support res bw.");
}

// A resolution bandwidth near the sampling rate leaves a window of a few
// samples: one or two have no energy (0/0 in the normalisation). Every such
// bandwidth is either refused with the input-length message or gives a
// spectrum of at least four points whose levels are all numbers.
TEST_F(AnalyzerTest, BandwidthsNearTheSampleRateNeverGiveADegenerateSpectrum) {
    complex_tone(1.0, 1000.0, kMpxRate_hz);
    int refused = 0;
    for (const char* window : {"hanning", "blackmanharris", "flattop", "rect"}) {
        for (double share = 0.2; share <= 4.0; share += 0.05) {
            result->status = 1.0;
            run(window, request(kMpxRate_hz, share * kMpxRate_hz, 1.0, 32768.0));
            if (result->status == 0.0) {
                EXPECT_EQ(summary_message(), "input length not support res bw.") << window << " " << share;
                ++refused;
                continue;
            }
            ASSERT_GE(points(), 4U) << window << " " << share;
            for (std::size_t k = 0; k < points(); ++k) {
                ASSERT_TRUE(std::isfinite(level_at(k))) << window << " " << share << " point " << k;
            }
        }
    }
    EXPECT_GT(refused, 0) << "the widest bandwidths leave a window of one or two samples";
}

}  // namespace
}  // namespace fmana::test
