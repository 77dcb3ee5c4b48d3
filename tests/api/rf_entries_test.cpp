// SPDX-License-Identifier: Apache-2.0
// fm_vsa_rf_analysis and fm_vsa_fmdemod_spectrum end to end, on FM signals
// synthesised here by exact phase integration.
#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fmana {
namespace {

constexpr double kRate_hz = 639375.0;
constexpr double kDoubleRate_hz = 1278750.0;
constexpr double kMpxRate_hz = 127875.0;

// Complex baseband of a carrier of amplitude a at offset f0 (Hz), frequency
// modulated by a cosine of deviation df at fm: the phase is the exact
// integral 2 pi f0 t + (df/fm) sin(2 pi fm t).
struct FmCapture {
    std::vector<double> i;
    std::vector<double> q;

    FmCapture(std::size_t n, double rate_hz, double amplitude, double f0_hz, double deviation_hz = 0.0,
              double fm_hz = 1000.0)
        : i(n), q(n) {
        for (std::size_t k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / rate_hz;
            const double phase = 2.0 * std::numbers::pi * f0_hz * t +
                                 deviation_hz / fm_hz * std::sin(2.0 * std::numbers::pi * fm_hz * t);
            i[k] = amplitude * std::cos(phase);
            q[k] = amplitude * std::sin(phase);
        }
    }
};

class RfEntriesTest : public ::testing::Test {
protected:
    Engine engine;
    std::unique_ptr<FmAnaRes> res = std::make_unique<FmAnaRes>();
    std::unique_ptr<ParamStruct> params = std::make_unique<ParamStruct>();

    void SetUp() override { ASSERT_EQ(engine.setting_param_default(*params), Status::ok); }

    static InputDataStruct input_of(FmCapture& capture, double rate_hz) {
        return InputDataStruct{static_cast<double>(capture.i.size()), rate_hz, 0.0, capture.i.data(), capture.q.data()};
    }
    [[nodiscard]] std::string message() const { return {res->message}; }
};

// ---- Arguments -----------------------------------------------------------------------

// Null record pointers are refused by the C exports (tests/api/basic_exports_test.cpp).
TEST_F(RfEntriesTest, MissingArraysLeaveTheRecordUntouched) {
    FmCapture capture(4096, kRate_hz, 1.0, 0.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    std::memset(static_cast<void*>(res.get()), 0x5a, sizeof(FmAnaRes));
    const auto before = std::make_unique<FmAnaRes>(*res);

    using Entry = Status (Engine::*)(FmAnaRes&, const InputDataStruct&, const ParamStruct&) noexcept;
    for (const Entry entry : {&Engine::fm_vsa_rf_analysis, &Engine::fm_vsa_fmdemod_spectrum}) {
        InputDataStruct no_first = in;
        no_first.firstArray = nullptr;
        EXPECT_EQ((engine.*entry)(*res, no_first, *params), Status::bad_argument);
        InputDataStruct no_second = in;  // array mode 0 needs both arrays
        no_second.secondArray = nullptr;
        EXPECT_EQ((engine.*entry)(*res, no_second, *params), Status::bad_argument);
    }
    // Every byte, padding included, must be as the caller left it.
    EXPECT_EQ(std::memcmp(res.get(), before.get(), sizeof(FmAnaRes)),
              0);  // NOLINT(bugprone-suspicious-memory-comparison)
}

TEST_F(RfEntriesTest, RealInputNeedsOnlyTheFirstArray) {
    // Array mode 1: the spectrum of the real first array, symmetric about 0 Hz.
    FmCapture capture(32768, kRate_hz, 1.0, 50000.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    in.arrayMode = 1.0;
    in.secondArray = nullptr;
    ASSERT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok) << message();
    const SpectrumBlock& block = res->rfSpectrum;
    const auto n = static_cast<std::size_t>(block.points);
    // Compared as powers: round-off of the transform is ~1e-16 of the peak
    // power (0.25), so points far down in the side lobes differ in dB.
    for (std::size_t k = 1; k < n / 2; ++k) {
        ASSERT_NEAR(std::pow(10.0, block.level[n / 2 + k] / 10.0), std::pow(10.0, block.level[n / 2 - k] / 10.0), 1e-14)
            << k;
    }
    EXPECT_NEAR(res->rf.mean_frequency_hz, 0.0, 1.0);
}

// ---- RF physics --------------------------------------------------------------------

TEST_F(RfEntriesTest, CarrierPowerAndOffset) {
    const double amplitude = 0.3;
    const double offset_hz = 12345.0;
    FmCapture capture(32768, kRate_hz, amplitude, offset_hz);
    InputDataStruct in = input_of(capture, kRate_hz);
    ASSERT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok) << message();
    EXPECT_EQ(res->status, 1.0);
    // The power-weighted centre of the Blackman-Harris main lobe is the carrier.
    EXPECT_NEAR(res->rf.mean_frequency_hz, offset_hz, 1.0);
    // The integrated power of a complex carrier is a^2; a 0.1 dB budget covers
    // the window's side lobes spread over the span.
    const double carrier_db = 20.0 * std::log10(amplitude);
    EXPECT_NEAR(res->rf.total_power_db, carrier_db, 0.1);
    EXPECT_NEAR(res->rf.channel_power_db, carrier_db, 0.1);
    EXPECT_NEAR(res->rf.occupied_power_db, carrier_db + 10.0 * std::log10(res->rf.occupied_fraction), 1e-9);
    // 99 % of an unmodulated carrier lies within the main lobe, a few RBW wide.
    EXPECT_LT(res->rf.occupied_bw_hz, 10.0 * res->rfSpectrum.summary.rbw_hz);
    EXPECT_LT(res->rf.occupied_low_hz, offset_hz);
    EXPECT_GT(res->rf.occupied_high_hz, offset_hz);
}

TEST_F(RfEntriesTest, OccupiedBandwidthOfToneModulatedCarrierFollowsCarson) {
    // Deviation 50 kHz by a 10 kHz tone (index 5): Carson's rule gives
    // 2 (50 + 10) kHz = 120 kHz for about 98 % of the power. The Bessel lines
    // up to order 7 hold 99.9 %, up to order 5 only 96.3 %, so the 99 % band
    // lies between the 5th and 7th line pairs: 100 .. 140 kHz plus the RBW.
    FmCapture capture(65536, kRate_hz, 1.0, 0.0, 50000.0, 10000.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    ASSERT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok) << message();
    const double carson_hz = 2.0 * (50000.0 + 10000.0);
    EXPECT_NEAR(res->rf.occupied_bw_hz, carson_hz, 20000.0 + res->rfSpectrum.summary.rbw_hz);
    EXPECT_NEAR(res->rf.occupied_fraction, 0.99, 0.01);
    // FM keeps the envelope: all the power is the carrier's a^2 = 0 dB.
    EXPECT_NEAR(res->rf.total_power_db, 0.0, 0.1);
    EXPECT_NEAR(res->rf.mean_frequency_hz, 0.0, 1.0);
    EXPECT_NEAR(res->rf.occupied_low_hz, -res->rf.occupied_high_hz, res->rfSpectrum.summary.bin_width_hz * 2.0);
}

TEST_F(RfEntriesTest, ChannelWiderThanTheSampleRateHoldsAllPower) {
    FmCapture capture(32768, kRate_hz, 1.0, 20000.0, 75000.0, 3000.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    params->named.channelBw = 5e6;
    ASSERT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok) << message();
    // The channel is the whole span.
    EXPECT_EQ(res->rf.channel_power_db, res->rf.total_power_db);
    EXPECT_TRUE(std::isinf(res->rf.total_vs_outside_channel_db));
    EXPECT_EQ(res->params.named.channelBw, 5e6);

    // A 100 kHz channel cuts the 150 kHz-deviation carrier: clearly less power.
    params->named.channelBw = 100000.0;
    ASSERT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok);
    EXPECT_LT(res->rf.channel_power_db, res->rf.total_power_db - 1.0);
}

// ---- What goes where -----------------------------------------------------------------

TEST_F(RfEntriesTest, RfBlockAtTheSingleRateHoldsTheSpectrumPoints) {
    FmCapture capture(32768, kRate_hz, 2.0, 0.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    std::fill(std::begin(res->rfSpectrum.frequency), std::end(res->rfSpectrum.frequency), -7.0);
    res->rfSpectrum.engineValue = -7.0;
    res->rfSpectrum.toneCount = -7.0;
    ASSERT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok) << message();
    const SpectrumBlock& block = res->rfSpectrum;
    EXPECT_EQ(block.valid, 1.0);
    EXPECT_EQ(block.rate, kRate_hz);
    const auto n = static_cast<std::size_t>(block.points);
    EXPECT_EQ(block.points, block.summary.points);
    EXPECT_EQ(block.frequency[0], -kRate_hz / 2.0);
    EXPECT_EQ(block.frequency[n / 2], 0.0);
    EXPECT_EQ(block.frequency[n], -7.0);  // beyond the points: the caller's contents
    EXPECT_EQ(block.engineValue, -7.0);
    EXPECT_EQ(block.toneCount, -7.0);  // nobody writes the tone list here
    // The carrier of amplitude 2 on the 0 Hz point reads 20 log10(2).
    EXPECT_NEAR(block.level[n / 2], 20.0 * std::log10(2.0), 1e-9);
    // The emission mask is built from amplitude 2: reference 0 dB.
    EXPECT_EQ(block.summary.mask_count, 300.0);
    EXPECT_EQ(block.summary.mask_level_db[150], 0.0);
    // The spectrum figures handed to the RF operation are in the echo.
    EXPECT_EQ(res->params.named.delta_freq, block.summary.bin_width_hz);
    EXPECT_EQ(res->params.named.lastResBw_hz, block.summary.rbw_hz);
    EXPECT_EQ(res->params.named.lastNoiseBw_hz, block.summary.noise_bw_hz);
    EXPECT_EQ(res->params.named.toneDetect, 0.0);
    EXPECT_EQ(res->params.named.emissionMask, 1.0);
}

TEST_F(RfEntriesTest, RfBlockAtOtherRatesTakesTheWholeMainArray) {
    FmCapture capture(65536, kDoubleRate_hz, 1.0, 0.0);
    InputDataStruct in = input_of(capture, kDoubleRate_hz);
    std::fill(std::begin(res->rfSpectrum.frequency), std::end(res->rfSpectrum.frequency), -7.0);
    res->rfSpectrum.engineValue = -7.0;
    ASSERT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok) << message();
    const SpectrumBlock& block = res->rfSpectrum;
    const auto n = static_cast<std::size_t>(block.points);
    EXPECT_EQ(block.points, block.summary.points);
    EXPECT_EQ(block.engineValue, 32768.0);  // the split point
    EXPECT_EQ(block.frequency[n], 0.0);     // all 32768 places copied
    EXPECT_EQ(block.frequency[32767], 0.0);
    EXPECT_EQ(block.frequency[0], -kDoubleRate_hz / 2.0);
    EXPECT_EQ(block.summary.mask_count, 400.0);  // both far segments
    EXPECT_NEAR(res->rf.total_power_db, 0.0, 0.1);
}

TEST_F(RfEntriesTest, SpectrumFailureIsReported) {
    // 20 samples: RBW 15 kHz needs an 81-sample window.
    FmCapture capture(20, kRate_hz, 1.0, 0.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    res->status = -3.0;
    EXPECT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::spectrum_failed);
    EXPECT_EQ(message(), "input length not support res bw.");
    EXPECT_EQ(res->status, -3.0);  // not set on failure
    EXPECT_STREQ(res->version, "1.2.15 (2009-09-29) QVT");
}

// A NaN or an infinity in the capture would end as a NaN figure beside
// plausible ones: each export refuses the capture at its first stage, with
// that stage's code and the first bad sample named.
TEST_F(RfEntriesTest, NonFiniteSamplesAreRefused) {
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        FmCapture capture(32768, kRate_hz, 1.0, 1000.0);
        capture.q[7000] = -bad;
        InputDataStruct in = input_of(capture, kRate_hz);
        res->status = -3.0;
        EXPECT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::spectrum_failed) << bad;
        EXPECT_EQ(message(),
                  "spectrum-analyzer Error: input holds non-finite samples; the first is secondArray[7000]. ");
        EXPECT_EQ(res->status, -3.0);
        capture.i[5000] = bad;
        EXPECT_EQ(engine.fm_vsa_fmdemod_spectrum(*res, in, *params), Status::demod_failed) << bad;
        EXPECT_EQ(message(), "fmdemod ERROR: input holds non-finite samples; the first is firstArray[5000]. ");
    }
}

// Huge but finite samples are measured: their power is beyond the double
// range and reads as such, without a fault.
TEST_F(RfEntriesTest, HugeSamplesNeverCrash) {
    FmCapture capture(32768, kRate_hz, 1.0, 1000.0);
    capture.i[5000] = 1e308;
    capture.q[7000] = -1e308;
    InputDataStruct in = input_of(capture, kRate_hz);
    EXPECT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::ok);
    EXPECT_FALSE(std::isfinite(res->rf.total_power_db));
    const Status status = engine.fm_vsa_fmdemod_spectrum(*res, in, *params);
    EXPECT_TRUE(status == Status::ok || status == Status::spectrum_failed) << static_cast<int>(status);
}

// A resolution bandwidth far wider than the signal leaves no spectrum to
// speak of: refused with the analyzer's message instead of a success with 0,
// 1 or 2 points.
TEST_F(RfEntriesTest, BandwidthTooWideForTheSignalIsRefused) {
    params->named.resBw = 870253.0;
    FmCapture capture(250, kRate_hz, 1.0, 1000.0, 5000.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    EXPECT_EQ(engine.fm_vsa_fmdemod_spectrum(*res, in, *params), Status::spectrum_failed);
    EXPECT_EQ(message(), "input length not support res bw.");

    FmCapture long_capture(32768, kRate_hz, 1.0, 1000.0, 5000.0);
    in = input_of(long_capture, kRate_hz);
    params->named.resBw = 2.0 * kRate_hz;
    EXPECT_EQ(engine.fm_vsa_rf_analysis(*res, in, *params), Status::spectrum_failed);
    EXPECT_EQ(message(), "input length not support res bw.");
}

// ---- Demodulation and the multiplex spectrum -------------------------------------------

TEST_F(RfEntriesTest, DemodSpectrumOfAShortCapture) {
    FmCapture capture(3000, kRate_hz, 1.0, 0.0, 10000.0, 5000.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    ASSERT_EQ(engine.fm_vsa_fmdemod_spectrum(*res, in, *params), Status::ok) << message();
    EXPECT_EQ(res->status, 1.0);
    // 3000 samples decimated by 5, less 39 start-up samples: 561 at 127875 Hz.
    const SignalBlock& mpx = res->multiplex;
    EXPECT_EQ(mpx.count, 561.0);
    EXPECT_EQ(mpx.rate, kMpxRate_hz);
    EXPECT_EQ(mpx.time[0], 1.0 / kMpxRate_hz);
    EXPECT_EQ(mpx.time[560], 561.0 / kMpxRate_hz);
    EXPECT_EQ(res->params.named.fftPoints, 512.0);
    EXPECT_EQ(res->params.named.fftOversampling, 1.0);
    const SpectrumBlock& block = res->mainSpectrum;
    EXPECT_EQ(block.valid, 1.0);
    EXPECT_EQ(block.summary.points, 512.0);
    EXPECT_EQ(block.points, 256.0);
    EXPECT_EQ(block.frequency[0], 0.0);
    EXPECT_DOUBLE_EQ(block.frequency[255], 255.0 * kMpxRate_hz / 512.0);
    EXPECT_EQ(block.rate, kMpxRate_hz);
    // The demodulated signal swings +-10 kHz.
    EXPECT_NEAR(res->demod.max_deviation_hz, 10000.0, 100.0);
    double peak = -1e300;
    for (std::size_t k = 0; static_cast<double>(k) < mpx.count; ++k) {
        peak = std::max(peak, mpx.samples[k]);
    }
    EXPECT_NEAR(peak, 10000.0, 100.0);
}

TEST_F(RfEntriesTest, MultiplexSpectrumReadsTheModulatingTone) {
    // A tone on a point of the 4096-point multiplex spectrum (fs/4096 Hz
    // apart): the upper half reads the sine's half amplitude 20 log10(df/2).
    const double bin_hz = kMpxRate_hz / 4096.0;
    const double fm_hz = 320.0 * bin_hz;  // 9990.2 Hz
    const double deviation_hz = 22500.0;
    FmCapture capture(65536, kRate_hz, 1.0, 0.0, deviation_hz, fm_hz);
    InputDataStruct in = input_of(capture, kRate_hz);
    ASSERT_EQ(engine.fm_vsa_fmdemod_spectrum(*res, in, *params), Status::ok) << message();
    const SpectrumBlock& block = res->mainSpectrum;
    ASSERT_EQ(block.summary.points, 8192.0);  // 13068 samples: the largest power of two is 8192
    const double step = block.frequency[1] - block.frequency[0];
    const auto index = static_cast<std::size_t>(std::lround(fm_hz / step));
    // The demodulator's decimation filter is flat to well under 0.1 dB at 10 kHz.
    EXPECT_NEAR(block.level[index], 20.0 * std::log10(deviation_hz / 2.0), 0.1);
}

TEST_F(RfEntriesTest, MultiplexSpectrumFailureKeepsTheDemodulatorResults) {
    // "rect " is taken from the caller (its first byte is a letter) and is
    // refused by the spectrum operation after a successful demodulation.
    FmCapture capture(3000, kRate_hz, 1.0, 0.0, 10000.0, 5000.0);
    InputDataStruct in = input_of(capture, kRate_hz);
    std::memset(params->named.windowName, ' ', sizeof params->named.windowName);
    std::memcpy(params->named.windowName, "rect", 4);
    res->status = -3.0;
    res->mainSpectrum.valid = -7.0;
    res->mainSpectrum.points = -7.0;
    EXPECT_EQ(engine.fm_vsa_fmdemod_spectrum(*res, in, *params), Status::spectrum_failed);
    EXPECT_EQ(message(), "spectrum-analyzer Error: Unsupported window type! ");
    EXPECT_EQ(res->status, -3.0);
    // Demodulator area and multiplex signal are already published ...
    EXPECT_EQ(res->multiplex.count, 561.0);
    EXPECT_EQ(res->multiplex.time[0], 1.0 / kMpxRate_hz);
    EXPECT_NEAR(res->demod.max_deviation_hz, 10000.0, 100.0);
    // ... the spectrum block is not.
    EXPECT_EQ(res->mainSpectrum.valid, -7.0);
    EXPECT_EQ(res->mainSpectrum.points, -7.0);
}

TEST_F(RfEntriesTest, DemodulatorFailureIsReported) {
    FmCapture capture(3000, 48000.0, 1.0, 0.0);
    InputDataStruct in = input_of(capture, 48000.0);
    EXPECT_EQ(engine.fm_vsa_fmdemod_spectrum(*res, in, *params), Status::demod_failed);
    EXPECT_EQ(message(), "ERROR: Invalid input sampling rate: must be either 639375 or 1278750! ");
}

}  // namespace
}  // namespace fmana
