// SPDX-License-Identifier: Apache-2.0
// Operation 's' at its edges: the amount of data, bad counts, rates and
// samples, the output-rate setting, silence; and the pilot filter's delay
// lookup.
#include "demod/pilot_estimate.hpp"
#include "demod/stereo_fixture.hpp"
#include "demod/stereo_tables.hpp"

#include <limits>
#include <string>

namespace fmana::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::string_view kInsufficient = "stereo-demultiplex ERROR: insufficient data for analysis. ";

class StereoEdges : public StereoTest {
protected:
    void load_tone(std::size_t count, double rate_hz = 127875.0) {
        load_multiplex(tone_spec(1.0, 0.0), rate_hz, count);
    }
    void expect_failure(std::string_view message) const {
        EXPECT_EQ(result().status, 0.0);
        EXPECT_EQ(message_text(result()), message);
        EXPECT_EQ(result().message_len, static_cast<double>(message.size()));
    }
};

TEST_F(StereoEdges, NeedsEightHundredSamples) {
    load_tone(799);
    run_stereo();
    expect_failure(kInsufficient);
    EXPECT_EQ(kInsufficient.size(), 58u);

    load_tone(800);
    run_stereo();
    EXPECT_EQ(result().status, 1.0);
    EXPECT_EQ(result().count, 33.0);  // floor(100 / 3)
    EXPECT_EQ(result().rate_hz, kOutputRate_hz);
}

class BadCount : public StereoEdges, public ::testing::WithParamInterface<double> {};

TEST_P(BadCount, IsInsufficientData) {
    load_tone(6000);
    storage.input.count = GetParam();
    run_stereo();
    expect_failure(kInsufficient);
}

INSTANTIATE_TEST_SUITE_P(Counts, BadCount, ::testing::Values(kNaN, kInf, -kInf, 0.0, -6000.0, 799.99));

// The filters run in the two scratch arrays of 32768 values: a larger count
// analyses the first 32768 samples.
TEST_F(StereoEdges, CountBeyondTheScratchArraysIsCapped) {
    load_tone(40000);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().count, 10689.0);  // floor((32768 - 700) / 3)
    storage.input.count = 1e12;
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().count, 10689.0);
}

class BadRate : public StereoEdges, public ::testing::WithParamInterface<double> {};

TEST_P(BadRate, IsRefused) {
    load_tone(6000);
    storage.input.rate_hz = GetParam();
    run_stereo();
    expect_failure("stereo-demultiplex ERROR: invalid input sampling rate. ");
}

INSTANTIATE_TEST_SUITE_P(Rates, BadRate, ::testing::Values(0.0, -127875.0, kNaN, kInf));

TEST_F(StereoEdges, NonFiniteSampleIsRefused) {
    load_tone(6000);
    storage.input.first[100] = kNaN;
    run_stereo();
    expect_failure("stereo-demultiplex ERROR: input holds non-finite samples; the first is firstArray[100]. ");
    storage.input.first[100] = 0.0;
    storage.input.first[5999] = -kInf;
    run_stereo();
    expect_failure("stereo-demultiplex ERROR: input holds non-finite samples; the first is firstArray[5999]. ");
}

TEST_F(StereoEdges, NonFiniteDifferenceGainIsRefused) {
    load_tone(6000);
    params().stereoDiffGain = kNaN;
    run_stereo();
    expect_failure("stereo-demultiplex ERROR: invalid difference gain. ");
}

struct OutputRateCase {
    double stereo_fs_hz;
    double rate_hz;  // reported: the rate the samples have
    double count;    // of 6000 input samples at 127875 Hz
};

class OutputRate : public StereoEdges, public ::testing::WithParamInterface<OutputRateCase> {};

// A negative stereoFs selects 127875 Hz, so at 127875 Hz nothing is
// decimated (N = n - 700); zero and non-finite values count as negative.
// The rate field reports the rate the samples really have: input rate over
// the rounded factor, not a requested rate the factor cannot reach.
TEST_P(OutputRate, ReportsTheRateOfTheSamples) {
    const OutputRateCase& c = GetParam();
    params().stereoFs = c.stereo_fs_hz;
    load_tone(6000);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().rate_hz, c.rate_hz);
    EXPECT_EQ(result().count, c.count);
    // The tone comes out at its level whatever the rate (whole cycles are
    // not available at every rate: 0.5 % covers the part cycle).
    const std::vector<double> a = sum();
    const SineFit fit = fit_sine(a, result().rate_hz, kTone_hz);
    EXPECT_NEAR(fit.amplitude, kToneHalf_hz, 0.005 * kToneHalf_hz);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OutputRate,
    ::testing::Values(OutputRateCase{-1.0, 127875.0, 5300.0}, OutputRateCase{0.0, 127875.0, 5300.0},
                      OutputRateCase{kNaN, 127875.0, 5300.0}, OutputRateCase{kInf, 127875.0, 5300.0},
                      OutputRateCase{200000.0, 127875.0, 5300.0}, OutputRateCase{50000.0, 42625.0, 1766.0},
                      OutputRateCase{63937.5, 63937.5, 2650.0}));

TEST_F(StereoEdges, OutputRateWithoutAnyOutputSampleIsInsufficientData) {
    params().stereoFs = 1.0;  // factor 127875: not one output sample in 5300
    load_tone(6000);
    run_stereo();
    expect_failure(kInsufficient);
}

TEST_F(StereoEdges, SilenceIsMonoWithoutPilotLevel) {
    load_samples(std::vector<double>(6000, 0.0), 127875.0);
    run_stereo();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_EQ(result().stereo.stereo_flag, 0.0);
    EXPECT_EQ(result().stereo.pilot_level_db, -1000.0);
    EXPECT_EQ(result().stereo.pilot_offset_hz, 0.0);
    EXPECT_EQ(result().stereo.pilot_phase_rad, 0.0);
    for (const double a : sum()) {
        ASSERT_EQ(a, 0.0);
    }
}

// The delay table holds entry j at j * step; between entries the delay is
// interpolated, outside them held.
TEST(PilotFilterDelay, InterpolatesOnTheTablesGrid) {
    const auto& d = kPilotDelayRate127875.delay_samples;
    EXPECT_EQ(pilot_filter_delay(kPilotDelayRate127875, 0.0), d[0]);
    EXPECT_EQ(pilot_filter_delay(kPilotDelayRate127875, 10.0), d[0]);
    EXPECT_DOUBLE_EQ(pilot_filter_delay(kPilotDelayRate127875, 15.0), 0.5 * (d[0] + d[1]));
    EXPECT_DOUBLE_EQ(pilot_filter_delay(kPilotDelayRate127875, -300.0), d[29]);
    EXPECT_EQ(pilot_filter_delay(kPilotDelayRate127875, 310.0), d[30]);
    EXPECT_EQ(pilot_filter_delay(kPilotDelayRate127875, 1e9), d[30]);
    EXPECT_EQ(pilot_filter_delay(kPilotDelayRate127875, kNaN), d[0]);
    // 213125 Hz: entries 50/3 Hz apart, so 100 Hz is entry 6.
    EXPECT_DOUBLE_EQ(pilot_filter_delay(kPilotDelayRate213125, 100.0), kPilotDelayRate213125.delay_samples[5]);
}

}  // namespace
}  // namespace fmana::test
