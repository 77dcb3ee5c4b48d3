// SPDX-License-Identifier: Apache-2.0
#include "engine_fixture.hpp"

#include "spectrum/rbw_table.hpp"
#include "spectrum/spectrum_operation.hpp"
#include "spectrum/weighting.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

namespace fmana::test {
namespace {

constexpr double kMpxRate_hz = 127875.0;
constexpr double kIqRate_hz = 639375.0;

TEST(MinimumRbw, EveryRowJustAboveItsThreshold) {
    struct Row {
        double threshold_s, rbw_hz;
    };
    const std::vector<Row> flattop = {{0.1033, 50},   {0.052, 100},   {0.0257, 200},  {0.014, 300},   {0.013, 500},
                                      {0.0065, 1000}, {0.0033, 1200}, {0.0017, 2500}, {0.0009, 5000}, {0.00022, 10000}};
    const std::vector<Row> others = {{0.052, 50},    {0.0257, 100},  {0.013, 200},   {0.0065, 500},   {0.0033, 1000},
                                     {0.0017, 1300}, {0.0009, 2500}, {0.0004, 5000}, {0.00022, 10000}};
    for (const Row& row : flattop) {
        EXPECT_EQ(minimum_rbw_hz(row.threshold_s * 1.001, true), row.rbw_hz) << row.threshold_s;
    }
    for (const Row& row : others) {
        EXPECT_EQ(minimum_rbw_hz(row.threshold_s * 1.001, false), row.rbw_hz) << row.threshold_s;
    }
    // At a threshold exactly (not exceeded) the next row applies; below all, 15 kHz.
    EXPECT_EQ(minimum_rbw_hz(0.052, false), 100.0);
    EXPECT_EQ(minimum_rbw_hz(20.0 / kMpxRate_hz, false), 15000.0);
    EXPECT_EQ(minimum_rbw_hz(20.0 / kMpxRate_hz, true), 15000.0);
    EXPECT_EQ(minimum_rbw_hz(std::numeric_limits<double>::quiet_NaN(), true), 15000.0);
}

class SpectrumOperationTest : public OperationTest {
protected:
    void load_real(std::size_t count, double rate_hz) {
        input.count = static_cast<double>(count);
        input.rate_hz = rate_hz;
        input.array_mode = 1.0;
    }
    void load_complex(std::size_t count, double rate_hz) {
        input.count = static_cast<double>(count);
        input.rate_hz = rate_hz;
        input.array_mode = 0.0;
    }
    void real_sine(double amplitude, double f_hz, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            input.first[k] =
                amplitude * std::sin(2.0 * std::numbers::pi * f_hz * static_cast<double>(k) / input.rate_hz);
        }
    }
};

TEST_F(SpectrumOperationTest, RbwFollowsCaptureDurationAndRequest) {
    struct Case {
        const char* window;
        double res_bw;
        double expected_rbw;
    };
    // 6400 samples at 127875 Hz last 0.05005 s.
    for (const Case c : {Case{"blackmanharris ", 0.0, 100.0}, Case{"hanning ", 0.0, 100.0},
                         Case{"flattop ", 0.0, 200.0}, Case{"blackmanharris ", 300.0, 300.0},
                         Case{"blackmanharris ", std::numeric_limits<double>::quiet_NaN(), 100.0}}) {
        load_real(6400, kMpxRate_hz);
        set_window(c.window);
        params.resBw = c.res_bw;
        run(Operation::spectrum);
        ASSERT_EQ(result.status, 1.0) << c.window << message();
        EXPECT_EQ(result.summary.rbw_hz, c.expected_rbw) << c.window << " resBw " << c.res_bw;
        EXPECT_EQ(result.count, result.summary.points);
        EXPECT_EQ(result.rate_hz, kMpxRate_hz);
    }
}

TEST_F(SpectrumOperationTest, VeryShortCaptureGetsTheWidestRbw) {
    // 20 samples (0.156 ms): 15 kHz for every windowed type. Without
    // oversampling the Blackman-Harris (16) and Hann (12) windows fit a
    // 16-point FFT; the flattop window (33 samples) does not fit at all.
    for (const char* window : {"blackmanharris ", "hanning "}) {
        load_real(20, kMpxRate_hz);
        set_window(window);
        params.fftOversampling = 1.0;
        run(Operation::spectrum);
        ASSERT_EQ(result.status, 1.0) << window << message();
        EXPECT_EQ(result.summary.rbw_hz, 15000.0) << window;
        EXPECT_EQ(result.summary.points, 16.0) << window;
    }
    set_window("flattop ");
    run(Operation::spectrum);
    EXPECT_EQ(message(), "input length not support res bw.");
}

TEST_F(SpectrumOperationTest, WindowNamesOfTheOperation) {
    load_real(6400, kMpxRate_hz);
    set_window("rect ");  // known to the analyzer, refused here
    run(Operation::spectrum);
    EXPECT_EQ(result.status, 0.0);
    EXPECT_EQ(message(), "spectrum-analyzer Error: Unsupported window type! ");
    EXPECT_EQ(result.message_len, 50.0);

    set_window("hann ");
    run(Operation::spectrum);
    EXPECT_EQ(message(), "spectrum-analyzer Error: Unsupported window type! ");
}

TEST_F(SpectrumOperationTest, UnwindowedSizeLimits) {
    load_real(32768, kMpxRate_hz);
    set_window("none ");
    // The size limits alone: the points of a 4-point spectrum lie 32 kHz
    // apart, too coarse for the tone detection's audio band.
    params.toneDetect = 0.0;
    struct Case {
        double points;
        bool accepted;
    };
    for (const Case c :
         {Case{2.0, false}, Case{3.0, false}, Case{4.0, true}, Case{32768.0, true}, Case{32769.0, false}}) {
        params.fftPoints = c.points;
        run(Operation::spectrum);
        if (c.accepted) {
            EXPECT_EQ(result.status, 1.0) << c.points << message();
            EXPECT_EQ(result.summary.points, c.points);
        } else {
            EXPECT_EQ(result.status, 0.0) << c.points;
            EXPECT_EQ(message(), "spectrum-analyzer Error: invalid FFT size for unwindoed FFT. ");
            EXPECT_EQ(result.message_len, 61.0);
        }
    }
}

TEST_F(SpectrumOperationTest, EmptyAnalyzerNameIsRefusedByTheAnalyzer) {
    load_real(6400, kMpxRate_hz);
    set_window("hanning ");
    params.windowNameLen = 0.0;  // the operation's test passes, the analyzer sees 20 blanks
    run(Operation::spectrum);
    EXPECT_EQ(result.status, 0.0);
    EXPECT_EQ(message(), "unsupported window type!");
    EXPECT_EQ(result.message_len, 24.0);
}

TEST_F(SpectrumOperationTest, AnalyzerFailureIsCopiedToTheMessage) {
    load_real(20, kMpxRate_hz);  // RBW 15 kHz; the FFT needs 32 samples
    set_window("blackmanharris ");
    run(Operation::spectrum);
    EXPECT_EQ(result.status, 0.0);
    EXPECT_EQ(message(), "NFFT larger than length of input.");
    EXPECT_EQ(result.message_len, 33.0);
    EXPECT_EQ(result.summary.message_len, 33.0);
}

TEST_F(SpectrumOperationTest, ShortRangeIsIgnored) {
    load_real(6400, kMpxRate_hz);
    params.startSample = 100.0;
    params.stopSample = 110.0;  // not more than 16 apart: the whole input
    run(Operation::spectrum);
    ASSERT_EQ(result.status, 1.0) << message();
    EXPECT_EQ(result.summary.rbw_hz, 100.0);
}

TEST_F(SpectrumOperationTest, AtMost32768SamplesAreAnalyzed) {
    // 40000 samples would last 0.0626 s (RBW 50 Hz); 32768 last 0.05125 s (100 Hz).
    load_complex(40000, kIqRate_hz);
    run(Operation::spectrum);
    ASSERT_EQ(result.status, 1.0) << message();
    EXPECT_EQ(result.summary.rbw_hz, 100.0);
}

TEST_F(SpectrumOperationTest, RangeBeyondTheLimitEndsAtSample32768) {
    // A carrier only in samples 32769..40000 and before sample 1000 must not
    // show: the analyzer sees samples 1000..32768.
    load_complex(40000, kIqRate_hz);
    for (std::size_t k = 32768; k < 40000; ++k) {
        input.first[k] = 1.0;
    }
    for (std::size_t k = 0; k < 999; ++k) {
        input.first[k] = 1.0;
    }
    params.startSample = 1000.0;
    params.stopSample = 40000.0;
    run(Operation::spectrum);
    ASSERT_EQ(result.status, 1.0) << message();
    EXPECT_EQ(result.summary.rbw_hz, 100.0);  // the duration uses 32768 samples
    const std::size_t zero = static_cast<std::size_t>(result.summary.points) / 2;
    EXPECT_EQ(result.main.second_half()[zero], -std::numeric_limits<double>::infinity());
}

TEST_F(SpectrumOperationTest, WeightingFiltersAreAppliedInOrder) {
    load_real(32768, kMpxRate_hz);
    real_sine(1.0, 1000.0, 32768);
    run(Operation::spectrum);
    ASSERT_EQ(result.status, 1.0);
    const auto points = static_cast<std::size_t>(result.summary.points);
    const std::vector<double> plain(result.main.second_half().begin(),
                                    result.main.second_half().begin() + static_cast<std::ptrdiff_t>(points));
    // The bin nearest 1 kHz and its negative image.
    const std::size_t centre = points / 2;
    const auto offset = static_cast<std::size_t>(std::lround(1000.0 / result.summary.bin_width_hz));
    const double f = result.main.first_half()[centre + offset];

    params.weightFilterCount = 2.0;  // deemphasis 75 us, then hpf 50 Hz (the defaults)
    run(Operation::spectrum);
    const double expected =
        weighting_db(WeightingCurve::deemphasis, f, 7.5e-5) + weighting_db(WeightingCurve::highpass, f, 50.0);
    EXPECT_NEAR(result.main.second_half()[centre + offset] - plain[centre + offset], expected, 1e-9);
    EXPECT_NEAR(result.main.second_half()[centre - offset] - plain[centre - offset], expected, 1e-9);
    // 10 log10(1 + (2 pi f 75e-6)^2) = 0.87 dB and 10 log10(1 + (50/f)^4) = 0.0003 dB near 1 kHz.
    EXPECT_NEAR(expected, -0.87, 0.01);
    // The zero-frequency point: de-emphasis adds nothing, the high-pass its -100 dB floor.
    EXPECT_NEAR(result.main.second_half()[centre] - plain[centre], -100.0, 1e-9);

    params.weightFilterCount = 1.0;  // de-emphasis only
    run(Operation::spectrum);
    EXPECT_NEAR(result.main.second_half()[centre + offset] - plain[centre + offset],
                weighting_db(WeightingCurve::deemphasis, f, 7.5e-5), 1e-9);

    params.weightFilterCount = 0.0;
    run(Operation::spectrum);
    EXPECT_EQ(result.main.second_half()[centre + offset], plain[centre + offset]);
}

TEST_F(SpectrumOperationTest, EmissionMaskFromTheSignalAmplitude) {
    // Real sine of amplitude 1 with exactly 8 periods in the first 1000
    // samples (1023 Hz at 127875 Hz): sqrt(2 mean(x^2)) = 1, reference
    // 10 log10(1/4) dB, to rounding.
    load_real(32768, kMpxRate_hz);
    real_sine(1.0, 8.0 * kMpxRate_hz / 1000.0, 32768);
    params.emissionMask = 1.0;
    run(Operation::spectrum);
    ASSERT_EQ(result.status, 1.0);
    EXPECT_EQ(result.summary.mask_count, 300.0);
    EXPECT_NEAR(result.summary.mask_level_db[150], 10.0 * std::log10(0.25), 1e-9);
    EXPECT_EQ(result.summary.mask_freq_hz[0], -260000.0);  // the span is widened

    // I/Q carrier of amplitude 2 at 639375 Hz: reference 0 dB, no far segments.
    load_complex(32768, kIqRate_hz);
    for (std::size_t k = 0; k < 32768; ++k) {
        input.first[k] = 2.0;
        input.second[k] = 0.0;
    }
    run(Operation::spectrum);
    ASSERT_EQ(result.status, 1.0);
    EXPECT_EQ(result.summary.mask_count, 300.0);
    EXPECT_EQ(result.summary.mask_level_db[150], 0.0);
    EXPECT_EQ(result.summary.mask_freq_hz[0], -319687.5);
    EXPECT_EQ(result.summary.mask_level_db[0], -35.0);
    EXPECT_EQ(result.summary.mask_level_db[300], 0.0);  // unused places stay zero
}

TEST_F(SpectrumOperationTest, NoMaskWithoutTheSwitch) {
    load_complex(32768, kIqRate_hz);
    params.emissionMask = 0.0;
    run(Operation::spectrum);
    EXPECT_EQ(result.summary.mask_count, 0.0);
}

TEST_F(SpectrumOperationTest, NonFiniteInputsFailCleanly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double count : {nan, -5.0, 0.0}) {
        load_complex(0, kIqRate_hz);
        input.count = count;
        run(Operation::spectrum);
        EXPECT_EQ(result.status, 0.0) << count;
    }
    // An infinite count is limited to 32768 samples like any long input.
    load_complex(0, kIqRate_hz);
    input.count = std::numeric_limits<double>::infinity();
    run(Operation::spectrum);
    EXPECT_EQ(result.status, 1.0);
    load_complex(32768, nan);
    run(Operation::spectrum);
    EXPECT_EQ(result.status, 0.0);
    load_complex(32768, 0.0);
    run(Operation::spectrum);
    EXPECT_EQ(result.status, 0.0);
}

// The weighting as the operation applies it: the curve named in the field, on
// the points that result.count holds, nothing beyond.
TEST(SpectrumWeighting, EngineResultAdapterUsesTheNameAndCount) {
    constexpr std::size_t kPoints = 256;
    auto result = std::make_unique<EngineResult>();
    result->count = static_cast<double>(kPoints);
    std::vector<double> frequency_hz(kPoints);
    for (std::size_t k = 0; k < kPoints; ++k) {
        frequency_hz[k] = (static_cast<double>(k) - 128.0) * 100.0;
        result->main.first_half()[k] = frequency_hz[k];
    }
    std::vector<double> reference(kPoints, 0.0);
    apply_weighting(WeightingCurve::a_weighting, 0.0, frequency_hz, reference);

    std::array<char, 32> name{};
    const std::string_view text = "a-weighting ";
    std::copy(text.begin(), text.end(), name.begin());
    apply_spectrum_weighting(name, *result, 0.0);
    for (std::size_t k = 0; k < kPoints; ++k) {
        ASSERT_EQ(result->main.second_half()[k], reference[k]) << k;
    }
    EXPECT_EQ(result->main.second_half()[kPoints], 0.0);  // beyond the count: untouched
}

}  // namespace
}  // namespace fmana::test
