// SPDX-License-Identifier: Apache-2.0
// Engine operation 'd' through fm_analysis_core: FM signals with a known
// instantaneous frequency, the counts and messages, and the continuation of a
// capture over several calls.
#include "dsp/fir_tables.hpp"
#include "engine/core.hpp"
#include "engine/defaults.hpp"
#include "engine/message.hpp"
#include "engine/storage.hpp"
#include "support/engine_test.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

namespace fmana {
namespace {

constexpr double kRateLow_hz = 639375.0;
constexpr double kRateHigh_hz = 1278750.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Iq = std::vector<std::complex<double>>;

// FM by exact phase integration: phase[n] = phase[n-1] + 2 pi f(n) / fs, so
// the phase step of sample n is exactly the frequency f(n).
Iq fm_signal(double rate_hz, std::size_t count, const std::function<double(std::size_t)>& frequency_hz,
             double amplitude = 1.0) {
    Iq iq(count);
    double phase = 0.3;
    for (std::size_t n = 0; n < count; ++n) {
        phase = std::remainder(phase + kTwoPi * frequency_hz(n) / rate_hz, kTwoPi);
        iq[n] = std::polar(amplitude, phase);
    }
    return iq;
}

double dc_gain(std::span<const double> taps) {
    return std::accumulate(taps.begin(), taps.end(), 0.0);
}

class DemodulateTest : public test::EngineTest {
protected:
    void SetUp() override {
        write_default_params(storage.params, DefaultNames::with);
        clear_block(storage.input);
    }

    ParamFields& params() { return storage.params.named; }
    const EngineResult& result() const { return storage.result; }

    // Loads samples [offset, offset + count) of iq as the engine's input.
    void load(const Iq& iq, double rate_hz, std::size_t offset = 0, std::size_t count = SIZE_MAX) {
        count = std::min({count, iq.size() - offset, kMaxInputSamples});
        storage.input.count = static_cast<double>(count);
        storage.input.rate_hz = rate_hz;
        for (std::size_t k = 0; k < count; ++k) {
            storage.input.first[k] = iq[offset + k].real();
            storage.input.second[k] = iq[offset + k].imag();
        }
    }

    void set_count(double count) { storage.input.count = count; }

    void run() { test::EngineTest::run(Operation::demodulate); }

    std::vector<double> output() const {
        const auto count = static_cast<std::size_t>(result().count);
        return {result().main.values, result().main.values + count};
    }

    // Hands the continuation state of the last result back as slots 2..104.
    void carry_state() {
        const FmDemodArea& area = result().demod;
        std::memcpy(params().demodHistory, area.history, sizeof area.history);
        params().demodHistoryLen = area.history_len;
        params().demodDecimOffset = area.decim_offset;
        params().demodLastPhase = area.last_phase_rad;
    }

    void expect_failure(std::string_view message) const {
        EXPECT_EQ(result().status, 0.0);
        EXPECT_EQ(message_text(result()), message);
        EXPECT_EQ(result().message_len, static_cast<double>(message.size()));
    }
};

// Output j of a first block stands for input sample
//   factor * (j + 39) + 1 - delay,
// the discriminator starting at the second sample, 39 start-up outputs
// dropped, and delay the decimation filters' group delay in input samples:
// (L - 1) / 2 of the decimator at 639375 Hz, twice that plus the half-band
// stage's 9 at 1278750 Hz.
double input_position(std::size_t j, double rate_hz, bool fast_output) {
    const bool high = rate_hz > 1e6;
    const double decimator_delay = fast_output ? 28.0 : 40.0;
    const double factor = (fast_output ? 3.0 : 5.0) * (high ? 2.0 : 1.0);
    const double delay = high ? 2.0 * decimator_delay + 9.0 : decimator_delay;
    return factor * (static_cast<double>(j) + 39.0) + 1.0 - delay;
}

struct RateCase {
    double rate_hz;
    double demod_fs_hz;
};

class DemodulateRates : public DemodulateTest, public ::testing::WithParamInterface<RateCase> {};

INSTANTIATE_TEST_SUITE_P(Rates, DemodulateRates,
                         ::testing::Values(RateCase{kRateLow_hz, 127875.0}, RateCase{kRateLow_hz, 213125.0},
                                           RateCase{kRateHigh_hz, 127875.0}, RateCase{kRateHigh_hz, 213125.0}),
                         [](const auto& case_info) {
                             return std::string(case_info.param.rate_hz > 1e6 ? "Input1278750" : "Input639375") +
                                    (case_info.param.demod_fs_hz > 2e5 ? "To213125" : "To127875");
                         });

TEST_P(DemodulateRates, UnmodulatedCarrierReadsItsOffsetThroughout) {
    const RateCase c = GetParam();
    params().demodFs = c.demod_fs_hz;
    load(fm_signal(c.rate_hz, 20000, [](std::size_t) { return 10000.0; }), c.rate_hz);
    run();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_DOUBLE_EQ(result().rate_hz, c.demod_fs_hz);

    // A constant frequency passes the decimator scaled by its DC gain (the
    // half-band stage's is exactly 1); the rest is rounding.
    const double gain = dc_gain(c.demod_fs_hz > 2e5 ? std::span<const double>(kFirT57) : kFirT81);
    const std::vector<double> out = output();
    ASSERT_GT(out.size(), 500U);
    for (const double value : out) {
        ASSERT_NEAR(value, 10000.0 * gain, 1e-6);
    }
    EXPECT_NEAR(result().demod.mean_deviation_hz, 9999.9, 0.01);
    EXPECT_NEAR(result().demod.half_peak_to_peak_hz, 0.0, 1e-6);
    EXPECT_NEAR(result().demod.rms_deviation_hz, 10000.0 * gain, 1e-6);
}

TEST_P(DemodulateRates, ToneAtFullDeviationGivesItsPeaksAndRms) {
    const RateCase c = GetParam();
    params().demodFs = c.demod_fs_hz;
    const auto tone = [&](double n) { return 75000.0 * std::sin(kTwoPi * 1000.0 * n / c.rate_hz); };
    load(fm_signal(c.rate_hz, 65536, [&](std::size_t n) { return tone(static_cast<double>(n)); }), c.rate_hz);
    run();
    ASSERT_EQ(result().status, 1.0);

    // The true tone at the times the statistics take (all outputs but the last 41).
    const std::size_t taken = static_cast<std::size_t>(result().count) - 41;
    double true_sum_squares = 0.0;
    for (std::size_t j = 0; j < taken; ++j) {
        const double value = tone(input_position(j, c.rate_hz, c.demod_fs_hz > 2e5));
        true_sum_squares += value * value;
    }
    const double true_rms = std::sqrt(true_sum_squares / static_cast<double>(taken));
    // The passband ripple is 1e-5; the sampled peak of a 1 kHz tone at
    // 127875 Hz or more lies within 1 - cos(pi 1000 / 127875) = 3e-4 of the
    // true peak, 23 Hz.
    EXPECT_NEAR(result().demod.max_deviation_hz, 75000.0, 30.0);
    EXPECT_NEAR(result().demod.min_deviation_hz, -75000.0, 30.0);
    EXPECT_NEAR(result().demod.rms_deviation_hz, true_rms, 1e-3 * true_rms);
    EXPECT_NEAR(result().demod.rms_deviation_hz, 75000.0 / std::sqrt(2.0), 0.01 * 75000.0 / std::sqrt(2.0));
}

TEST_P(DemodulateRates, MultiplexOfAudioTonesComesOutUnchanged) {
    const RateCase c = GetParam();
    params().demodFs = c.demod_fs_hz;
    synth::MultiplexSettings spec;
    spec.stereo = false;
    spec.rds.enabled = false;
    spec.left.tones = {{1000.0, 1.0, 0.0}, {6300.0, 0.5, 1.0}, {15000.0, 0.4, 2.0}, {19500.0, 0.3, 0.5}};
    spec.right = spec.left;
    spec.total_peak_deviation_hz = 75000.0;
    synth::FmModulatorSettings modulator;
    modulator.rate_hz = c.rate_hz;
    modulator.carrier_offset_hz = 0.0;
    const synth::Capture capture = synth::generate_capture(spec, modulator, 65536.0 / c.rate_hz);
    load(capture.iq, c.rate_hz);
    run();
    ASSERT_EQ(result().status, 1.0);

    // The decimator passes 0..20 kHz within its 1e-5 ripple; 0.1 % of the
    // full deviation (75 Hz) leaves room only for faults of scale or timing.
    const std::vector<double> out = output();
    ASSERT_GT(out.size(), 6000U);
    const auto& truth = capture.truth.multiplex_hz;
    for (std::size_t j = 0; j < out.size(); ++j) {
        const double position = input_position(j, c.rate_hz, c.demod_fs_hz > 2e5);
        const auto below = static_cast<std::size_t>(std::floor(position));
        ASSERT_LT(below, truth.size());
        ASSERT_EQ(position, std::floor(position));  // the filters delay by whole samples
        const double expected = truth[below];
        ASSERT_NEAR(out[j], expected, 75.0) << "output " << j;
    }
}

TEST_P(DemodulateRates, BlocksWithHandedBackStateEqualOnePiece) {
    const RateCase c = GetParam();
    params().demodFs = c.demod_fs_hz;
    const Iq iq = fm_signal(c.rate_hz, 30000, [&](std::size_t n) {
        const double t = static_cast<double>(n) / c.rate_hz;
        return 5000.0 + 60000.0 * std::sin(kTwoPi * 3100.0 * t) + 10000.0 * std::cos(kTwoPi * 17000.0 * t);
    });
    load(iq, c.rate_hz);
    run();
    ASSERT_EQ(result().status, 1.0);
    const std::vector<double> whole = output();

    // The first block drops the start-up outputs, the later ones continue.
    std::vector<double> joined;
    std::size_t offset = 0;
    for (const std::size_t length : {4999U, 7001U, 203U, 8000U, 9797U}) {
        load(iq, c.rate_hz, offset, length);
        run();
        ASSERT_EQ(result().status, 1.0) << message_text(result());
        EXPECT_DOUBLE_EQ(result().rate_hz, c.demod_fs_hz);
        const std::vector<double> part = output();
        joined.insert(joined.end(), part.begin(), part.end());
        carry_state();
        offset += length;
    }
    ASSERT_EQ(offset, iq.size());
    ASSERT_EQ(joined.size(), whole.size());
    for (std::size_t j = 0; j < whole.size(); ++j) {
        // The same sums in the same order: equal to rounding.
        ASSERT_NEAR(joined[j], whole[j], 1e-7) << j;
    }
}

struct CountCase {
    const char* name;
    double rate_hz;
    double count;
    double demod_fs_hz;
    double if_filter_bw;
    double start_sample;
    double stop_sample;
    double expected_count;
    double expected_rate_hz;
};

class DemodulateCounts : public DemodulateTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DemodulateCounts, OutputCountAndRate) {
    const CountCase c = GetParam();
    params().demodFs = c.demod_fs_hz;
    params().ifFilterBw = c.if_filter_bw;
    params().startSample = c.start_sample;
    params().stopSample = c.stop_sample;
    load(fm_signal(c.rate_hz, static_cast<std::size_t>(c.count), [](std::size_t) { return 1000.0; }), c.rate_hz);
    run();
    EXPECT_EQ(result().status, 1.0) << message_text(result());
    EXPECT_EQ(result().count, c.expected_count);
    EXPECT_NEAR(result().rate_hz, c.expected_rate_hz, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Counts, DemodulateCounts,
                         ::testing::Values(
                             // no predecessor: ceil((n - 1) / D) - 39 outputs
                             CountCase{"n800", kRateLow_hz, 800, 127875, -1, -1, -1, 121, 127875},
                             CountCase{"n3000", kRateLow_hz, 3000, 127875, -1, -1, -1, 561, 127875},
                             CountCase{"n1000To213125", kRateLow_hz, 1000, 213125, -1, -1, -1, 294, 213125},
                             CountCase{"n200", kRateLow_hz, 200, 127875, -1, -1, -1, 1, 127875},
                             CountCase{"RateJustWithin", 639375.9, 800, 127875, -1, -1, -1, 121, 127875.18},
                             CountCase{"Range101To700", kRateLow_hz, 3000, 127875, -1, 101, 700, 81, 127875},
                             CountCase{"ShortRangeIgnored", kRateLow_hz, 800, 127875, -1, 101, 200, 121, 127875},
                             CountCase{"RangeBeyondCount", kRateLow_hz, 800, 127875, -1, 101, 5000, 101, 127875},
                             // the channel-filter path starts against phase 0 and drops nothing
                             CountCase{"ChannelFilter800", kRateLow_hz, 800, 127875, 100, -1, -1, 160, 127875},
                             // 1278750 Hz: ten (six) input samples per output, the same start-up drop
                             CountCase{"High800", kRateHigh_hz, 800, 127875, -1, -1, -1, 41, 127875},
                             CountCase{"High1000To213125", kRateHigh_hz, 1000, 213125, -1, -1, -1, 128, 213125},
                             CountCase{"HighJustWithin", 1278749.2, 800, 127875, -1, -1, -1, 41, 127874.92},
                             CountCase{"HighChannelFilter800", kRateHigh_hz, 800, 127875, 100, -1, -1, 80, 127875},
                             CountCase{"HighFull", kRateHigh_hz, 65536, 127875, -1, -1, -1, 6515, 127875}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(DemodulateTest, RefusesTooFewSamplesAndWrongRates) {
    const Iq iq = fm_signal(kRateLow_hz, 800, [](std::size_t) { return 0.0; });
    const std::string_view insufficient = "fmdemod ERROR: insufficient data for analysis. ";
    const std::string_view bad_rate = "ERROR: Invalid input sampling rate: must be either 639375 or 1278750! ";
    ASSERT_EQ(insufficient.size(), 47U);
    ASSERT_EQ(bad_rate.size(), 70U);

    struct Case {
        double rate_hz, count;
        std::string_view message;
    };
    const Case cases[] = {
        {kRateLow_hz, 199, insufficient},
        {kRateLow_hz, 0, insufficient},
        {kRateLow_hz, -5, insufficient},
        {kRateLow_hz, kNaN, insufficient},
        {kRateLow_hz, kInf, insufficient},
        {639377.0, 800, bad_rate},
        {639373.9, 800, bad_rate},
        {1278751.5, 800, bad_rate},
        {kNaN, 800, bad_rate},
        {kInf, 800, bad_rate},
        {-639375.0, 800, bad_rate},
        {0.0, 800, bad_rate},
    };
    for (const Case& c : cases) {
        load(iq, c.rate_hz);
        set_count(c.count);
        run();
        SCOPED_TRACE(testing::Message() << "rate " << c.rate_hz << " count " << c.count);
        expect_failure(c.message);
        EXPECT_EQ(result().count, 0.0);
    }

    // A range that leaves fewer than 200 samples is refused like a short record.
    load(iq, kRateLow_hz);
    params().startSample = 700;
    params().stopSample = 900;
    run();
    expect_failure(insufficient);
}

// A frequency step shows the decimation filter's overshoot in the
// statistics: 100 samples at 50 kHz in a carrier 10 kHz off centre read a
// maximum of about 53300 Hz and a minimum of about 6670 Hz. Which filter
// output lands nearest the overshoot's peak depends on where the burst falls
// among the kept samples, so the burst is moved through five positions; the
// extremes over them are the overshoot's, within 100 Hz.
TEST_F(DemodulateTest, StatisticsOfAFrequencyBurstShowTheFilterOvershoot) {
    double highest = 0.0;
    double lowest = 1e9;
    for (const std::size_t burst_start : {1500U, 1501U, 1502U, 1503U, 1504U}) {
        load(fm_signal(kRateLow_hz, 4000,
                       [&](std::size_t n) { return n >= burst_start && n < burst_start + 100 ? 50000.0 : 10000.0; }),
             kRateLow_hz);
        run();
        ASSERT_EQ(result().status, 1.0);
        // Every position shows some overshoot beyond the 50 kHz and 10 kHz levels.
        EXPECT_GT(result().demod.max_deviation_hz, 50500.0);
        EXPECT_LT(result().demod.min_deviation_hz, 9500.0);
        highest = std::max(highest, result().demod.max_deviation_hz);
        lowest = std::min(lowest, result().demod.min_deviation_hz);
    }
    EXPECT_NEAR(highest, 53300.0, 100.0);
    EXPECT_NEAR(lowest, 6670.0, 100.0);
}

TEST_F(DemodulateTest, InvalidOutputRateWarnsAndUses127875) {
    params().demodFs = 100000.0;
    load(fm_signal(kRateLow_hz, 800, [](std::size_t) { return 0.0; }), kRateLow_hz);
    run();
    EXPECT_EQ(result().status, 1.0);
    const std::string_view warning = "fmdemod Warning: invalid output sampling rate, 127875 used! ";
    EXPECT_EQ(message_text(result()), warning);
    EXPECT_EQ(result().message_len, 60.0);
    EXPECT_EQ(result().rate_hz, 127875.0);
    EXPECT_EQ(result().count, 121.0);
}

// Whatever a caller hands back as the continuation state, the operation
// stays inside its arrays and finishes.
TEST_F(DemodulateTest, MeaninglessContinuationStateIsHarmless) {
    const Iq iq = fm_signal(kRateHigh_hz, 1000, [](std::size_t) { return 1000.0; });
    struct Case {
        double history_len, phase, last_phase;
    };
    const Case cases[] = {
        {kNaN, kNaN, kNaN}, {1e300, -7, 3.0}, {-4, 1e300, -kInf}, {99.5, 10.5, 1e-300}, {kInf, 0.5, 50.0}};
    for (const double rate_hz : {kRateLow_hz, kRateHigh_hz}) {
        for (const Case& c : cases) {
            load(iq, rate_hz);
            std::fill(std::begin(params().demodHistory), std::end(params().demodHistory), 1e300);
            params().demodHistoryLen = c.history_len;
            params().demodDecimOffset = c.phase;
            params().demodLastPhase = c.last_phase;
            run();
            EXPECT_EQ(result().status, 1.0);
            EXPECT_GE(result().demod.decim_offset, 1.0);
            EXPECT_LE(result().demod.decim_offset, rate_hz > 1e6 ? 10.0 : 5.0);
        }
    }
}

// Counts are whole numbers of loaded samples: a huge count analyses the
// 65536 samples an engine call holds; the fewest accepted samples still give
// statistics (over the one output there is, as too few remain to leave out
// the last 41).
TEST_F(DemodulateTest, HugeAndSmallestCounts) {
    load(fm_signal(kRateLow_hz, 65536, [](std::size_t) { return 2000.0; }), kRateLow_hz);
    set_count(1e12);
    run();
    EXPECT_EQ(result().status, 1.0);
    EXPECT_EQ(result().count, 13068.0);  // ceil(65535 / 5) - 39

    load(fm_signal(kRateLow_hz, 200, [](std::size_t) { return 2000.0; }), kRateLow_hz);
    run();
    EXPECT_EQ(result().status, 1.0);
    ASSERT_EQ(result().count, 1.0);
    EXPECT_NEAR(result().demod.max_deviation_hz, 2000.0, 0.1);
    EXPECT_EQ(result().demod.max_deviation_hz, result().demod.min_deviation_hz);
    EXPECT_NEAR(result().demod.rms_deviation_hz, 2000.0, 0.1);
}

// A NaN or an infinity would run through every sum into the deviation figures:
// the operation refuses the input and names the first bad sample.
TEST_F(DemodulateTest, NonFiniteSamplesAreRefusedWithTheFirstNamed) {
    struct Case {
        std::size_t index;
        std::complex<double> sample;
        std::string_view named;
    };
    const Case cases[] = {
        {500, {kNaN, 1.0}, "firstArray[500]"},
        {600, {1.0, -kInf}, "secondArray[600]"},
        {999, {kInf, 0.0}, "firstArray[999]"},
    };
    for (const Case& c : cases) {
        Iq iq = fm_signal(kRateLow_hz, 1000, [](std::size_t) { return 1000.0; });
        iq[c.index] = c.sample;
        load(iq, kRateLow_hz);
        run();
        expect_failure("fmdemod ERROR: input holds non-finite samples; the first is " + std::string(c.named) + ". ");
        EXPECT_EQ(result().count, 0.0) << "no figure computed from the samples";
        EXPECT_EQ(result().demod.rms_deviation_hz, 0.0);
    }
}

// The channel filter works on every loaded sample: an adjacent signal 150 kHz
// away, almost as strong as the wanted carrier, upsets the discriminator
// unless the 120 kHz channel filter removes it, in the last half of a full
// block as in the first.
TEST_F(DemodulateTest, ChannelFilterCleansTheWholeBlock) {
    const Iq wanted = fm_signal(kRateLow_hz, 65536, [](std::size_t) { return 10000.0; });
    const Iq adjacent = fm_signal(
        kRateLow_hz, 65536, [](std::size_t) { return 160000.0; }, 0.8);
    Iq sum(wanted.size());
    for (std::size_t n = 0; n < sum.size(); ++n) {
        sum[n] = wanted[n] + adjacent[n];
    }
    load(sum, kRateLow_hz);

    const auto worst_error_from = [&](std::size_t first) {
        const std::vector<double> out = output();
        double worst = 0.0;
        for (std::size_t j = first; j < out.size(); ++j) {
            worst = std::max(worst, std::fabs(out[j] - 10000.0));
        }
        return worst;
    };

    params().ifFilterBw = -1.0;
    run();
    ASSERT_EQ(result().status, 1.0);
    EXPECT_GT(worst_error_from(static_cast<std::size_t>(result().count / 2)), 1000.0);  // the adjacent signal shows

    params().ifFilterBw = 120.0;
    run();
    ASSERT_EQ(result().status, 1.0);
    ASSERT_EQ(result().count, 13108.0);  // every input sample discriminated, nothing dropped
    // After the filters' start-up (the first difference is taken against
    // phase 0; the channel filter's 52 and the decimator's 80 samples of
    // history fill by output 27), the adjacent signal is 60 dB down: its residue moves the
    // phase by about 1e-3 rad at 150 kHz, which the decimator removes.
    EXPECT_LT(worst_error_from(30), 1.0);
}

// Each ifFilterBw setting picks its own channel filter: an adjacent signal
// (0.8 of the wanted carrier's amplitude) at a frequency where that filter
// is past its -60 dB point is removed, and one where it still passes shows,
// which tells it from every other table of its rate (the -6 and -60 dB points
// of the tables: C53N 101/128 kHz, C41W 209/246 kHz, C53 302/320 kHz at
// 639375 Hz; C101 102/131 kHz, C41 179/249 kHz at 1278750 Hz).
TEST_F(DemodulateTest, ChannelFilterChosenByRateAndBandwidth) {
    struct Case {
        double rate_hz, if_filter_bw, adjacent_hz;
        bool removed;
    };
    const Case cases[] = {
        {kRateLow_hz, 120.0, 150e3, true},    // C53N, not C41W or C53
        {kRateLow_hz, 240.0, 150e3, false},   // not C53N
        {kRateLow_hz, 240.0, 270e3, true},    // C41W, not C53
        {kRateLow_hz, 100.0, 270e3, false},   // C53, not C41W or C53N
        {kRateLow_hz, 500.0, 270e3, false},   // any other width: C53
        {kRateHigh_hz, 120.0, 145e3, true},   // C101, not C41
        {kRateHigh_hz, 100.0, 145e3, false},  // not C101
        {kRateHigh_hz, 240.0, 300e3, true},   // C41 (240 has no table of its own here)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate_hz << " ifFilterBw " << c.if_filter_bw << " adjacent "
                                        << c.adjacent_hz);
        const Iq wanted = fm_signal(c.rate_hz, 8000, [](std::size_t) { return 10000.0; });
        const Iq adjacent = fm_signal(
            c.rate_hz, 8000, [&](std::size_t) { return c.adjacent_hz; }, 0.8);
        Iq sum(wanted.size());
        for (std::size_t n = 0; n < sum.size(); ++n) {
            sum[n] = wanted[n] + adjacent[n];
        }
        load(sum, c.rate_hz);
        params().ifFilterBw = c.if_filter_bw;
        run();
        ASSERT_EQ(result().status, 1.0);
        // After the filters' start-up (as in the test above) a removed signal
        // leaves about 0.1 Hz. One that passes moves the output by hundreds
        // of hertz or more: the discriminator's distortion products of the
        // beat fold into the multiplex band (least at 1278750 Hz, where fewer
        // of them fold: about 500 Hz at 145 kHz).
        const std::vector<double> out = output();
        double worst = 0.0;
        for (std::size_t j = 30; j < out.size(); ++j) {
            worst = std::max(worst, std::fabs(out[j] - 10000.0));
        }
        if (c.removed) {
            EXPECT_LT(worst, 1.0);
        } else {
            EXPECT_GT(worst, 100.0);
        }
    }
}

}  // namespace
}  // namespace fmana
