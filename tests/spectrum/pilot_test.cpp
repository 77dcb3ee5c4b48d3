// SPDX-License-Identifier: Apache-2.0
// Engine operation 'i' on generated multiplex signals: the pilot's presence
// and level, the RDS subcarrier's presence, the analyzed range and the
// resolution the capture length allows, and its failures.
#include "engine_fixture.hpp"

#include <fmana/synth.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace fmana::test {
namespace {

constexpr double kMpxRate_hz = 127875.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A sine of peak a reads 20 log10(a/2) dB on the analyzer's two-sided scale:
// the 6750 Hz pilot 70.57 dB.
const double kPilotLevel_db = 20.0 * std::log10(synth::kDefaultPilotDeviation_hz / 2.0);

synth::MultiplexSettings multiplex_spec(bool stereo, bool rds) {
    synth::MultiplexSettings spec = synth::default_multiplex_settings();  // 1 kHz left, 75 kHz peak
    spec.stereo = stereo;
    spec.rds.enabled = rds;
    return spec;
}

class PilotTest : public OperationTest {
protected:
    void load(const std::vector<double>& x, double rate_hz = kMpxRate_hz) {
        const std::size_t n = std::min(x.size(), kMaxInputSamples);
        std::copy_n(x.begin(), n, input.first);
        input.count = static_cast<double>(n);
        input.rate_hz = rate_hz;
        input.array_mode = 1.0;
    }
    void load_multiplex(const synth::MultiplexSettings& spec, std::size_t count) {
        load(synth::compose_multiplex(spec, kMpxRate_hz, count).multiplex_hz);
    }
    // FM capture at capture_rate_hz, demodulated by 'd'; its output becomes the input.
    void demodulate(const synth::MultiplexSettings& spec, double capture_rate_hz, std::size_t count) {
        synth::FmModulatorSettings modulator;
        modulator.rate_hz = capture_rate_hz;
        modulator.carrier_to_noise_db = 60.0;  // a good off-air capture
        const synth::Capture capture =
            synth::generate_capture(spec, modulator, static_cast<double>(count) / capture_rate_hz);
        const std::size_t n = std::min(capture.iq.size(), kMaxInputSamples);
        for (std::size_t k = 0; k < n; ++k) {
            input.first[k] = capture.iq[k].real();
            input.second[k] = capture.iq[k].imag();
        }
        input.count = static_cast<double>(n);
        input.rate_hz = capture_rate_hz;
        input.array_mode = 0.0;
        run(Operation::demodulate);
        ASSERT_EQ(result.status, 1.0) << message();
        const std::vector<double> x(result.main.values, result.main.values + static_cast<std::size_t>(result.count));
        const double rate_hz = result.rate_hz;
        load(x, rate_hz);
    }
    void run_pilot() { run(Operation::pilot); }
    std::vector<double> levels() const {
        const auto n = static_cast<std::size_t>(result.count);
        return {result.main.second_half().begin(), result.main.second_half().begin() + static_cast<std::ptrdiff_t>(n)};
    }
};

struct CaptureCase {
    const char* name;
    bool stereo;
    bool rds;
    double capture_rate_hz;
};

class PilotCaptures : public PilotTest, public ::testing::WithParamInterface<CaptureCase> {};

// End to end: capture -> 'd' -> 'i'. The analyzer reads a sine on a bin
// centre at its level; the pilot lies 19 Hz from the nearest bin (0.07 of
// the window's bin), where Blackman-Harris loses 0.02 dB; the 60 dB
// carrier-to-noise ratio adds about 0.01 dB of noise in a 500 Hz bin.
TEST_P(PilotCaptures, DetectsPilotAndRds) {
    const CaptureCase& c = GetParam();
    demodulate(multiplex_spec(c.stereo, c.rds), c.capture_rate_hz, 60000);
    run_pilot();
    ASSERT_EQ(result.status, 1.0) << message();
    EXPECT_EQ(result.stereo.stereo_flag, c.stereo ? 1.0 : 0.0);
    if (c.stereo) {
        EXPECT_NEAR(result.stereo.pilot_level_db, kPilotLevel_db, 0.1);
        const double deviation_hz = 2.0 * std::pow(10.0, result.stereo.pilot_level_db / 20.0);
        EXPECT_NEAR(deviation_hz, synth::kDefaultPilotDeviation_hz, 0.012 * synth::kDefaultPilotDeviation_hz);
    } else {
        EXPECT_EQ(result.stereo.pilot_level_db, -1000.0);
    }
    EXPECT_EQ(result.rds.subcarrier_flag, c.rds ? 1.0 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Captures, PilotCaptures,
                         ::testing::Values(CaptureCase{"StereoRds", true, true, 639375.0},
                                           CaptureCase{"StereoNoRds", true, false, 639375.0},
                                           CaptureCase{"MonoRds", false, true, 639375.0},
                                           CaptureCase{"MonoNoRds", false, false, 639375.0},
                                           CaptureCase{"StereoRdsFastCapture", true, true, 1278750.0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// 8192 samples (64 ms): RBW 500 Hz, a 488-sample window, 512 points.
TEST_F(PilotTest, FullWindowUsesTheFinestResolution) {
    load_multiplex(multiplex_spec(true, true), 8192);
    run_pilot();
    ASSERT_EQ(result.status, 1.0);
    EXPECT_EQ(result.count, 512.0);
    EXPECT_EQ(result.summary.rbw_hz, 500.0);
    EXPECT_EQ(result.stereo.stereo_flag, 1.0);
    EXPECT_NEAR(result.stereo.pilot_level_db, kPilotLevel_db, 0.1);
}

// Only the first 8192 samples of the range are analyzed: a longer input
// gives the very spectrum of its first 8192 samples.
TEST_F(PilotTest, AnalysesAtMost8192Samples) {
    load_multiplex(multiplex_spec(true, true), 20000);
    run_pilot();
    const std::vector<double> long_levels = levels();
    input.count = 8192.0;
    run_pilot();
    EXPECT_EQ(levels(), long_levels);
}

// A pilot that starts after sample 8192 is found only when the range
// starts there.
TEST_F(PilotTest, RangeSelectsTheAnalyzedSamples) {
    std::vector<double> x = synth::compose_multiplex(multiplex_spec(false, false), kMpxRate_hz, 16384).multiplex_hz;
    const std::vector<double> stereo =
        synth::compose_multiplex(multiplex_spec(true, false), kMpxRate_hz, 16384).multiplex_hz;
    std::copy(stereo.begin() + 8192, stereo.end(), x.begin() + 8192);
    load(x);
    run_pilot();
    EXPECT_EQ(result.stereo.stereo_flag, 0.0);
    params.startSample = 8193.0;
    params.stopSample = 16384.0;
    run_pilot();
    EXPECT_EQ(result.stereo.stereo_flag, 1.0);
}

// 25 samples (0.2 ms) exceed no duration of the RBW table: the window is the
// largest power of two of samples, 16 points.
TEST_F(PilotTest, VeryShortInputUsesLengthMode) {
    load_multiplex(multiplex_spec(true, false), 25);
    run_pilot();
    ASSERT_EQ(result.status, 1.0) << message();
    EXPECT_EQ(result.count, 16.0);
    EXPECT_EQ(result.stereo.stereo_flag, 0.0);  // no resolution to see a pilot
}

// The window name must be one the spectrum operation knows, although the
// spectrum is always Blackman-Harris.
TEST_F(PilotTest, WindowNameIsChecked) {
    load_multiplex(multiplex_spec(true, false), 8192);
    set_window("rect");
    run_pilot();
    EXPECT_EQ(result.status, 0.0);
    EXPECT_EQ(message(), "pilot tone detection error: Unsupported window type! ");
    EXPECT_EQ(result.message_len, 53.0);
    for (const char* name : {"flattop", "hanning", "none", "blackmanharris"}) {
        set_window(name);
        params.windowName[std::string_view(name).size()] = ' ';
        run_pilot();
        EXPECT_EQ(result.status, 1.0) << name;
        EXPECT_EQ(result.stereo.stereo_flag, 1.0) << name;
    }
}

TEST_F(PilotTest, NonFiniteSampleIsRefused) {
    load_multiplex(multiplex_spec(true, false), 8192);
    input.first[17] = kNaN;
    run_pilot();
    EXPECT_EQ(result.status, 0.0);
    EXPECT_EQ(message(), "pilot tone detection error: input holds non-finite samples; the first is firstArray[17]. ");
}

// Counts and rates that leave no spectrum fail with the analyzer's message;
// nothing is reported as found.
TEST_F(PilotTest, NoSpectrumNoDetection) {
    for (const double count : {0.0, 1.0, -5.0, kNaN}) {
        load_multiplex(multiplex_spec(true, true), 8192);
        input.count = count;
        run_pilot();
        EXPECT_EQ(result.status, 0.0) << count;
        EXPECT_FALSE(message().empty()) << count;
        EXPECT_EQ(result.stereo.stereo_flag, 0.0);
        EXPECT_EQ(result.rds.subcarrier_flag, 0.0);
    }
    for (const double rate_hz : {0.0, -kMpxRate_hz, kNaN, std::numeric_limits<double>::infinity()}) {
        load_multiplex(multiplex_spec(true, true), 8192);
        input.rate_hz = rate_hz;
        run_pilot();
        EXPECT_EQ(result.status, 0.0) << rate_hz;
        EXPECT_FALSE(message().empty()) << rate_hz;
        EXPECT_EQ(result.stereo.stereo_flag, 0.0);
    }
}

}  // namespace
}  // namespace fmana::test
