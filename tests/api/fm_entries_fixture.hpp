// SPDX-License-Identifier: Apache-2.0
// An engine with caller records and generated FM captures for the tests of
// the FM programme entry points.
#pragma once

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace fmana::test {

inline constexpr double kLowRate_hz = synth::kCaptureRateLow_hz;
inline constexpr double kHighRate_hz = synth::kCaptureRateHigh_hz;
inline constexpr double kStereoRate_hz = 42625.0;
// 40 kHz of audio deviation keeps the sum signal of a full-scale tone in
// one channel (20 kHz peak, 200e6 Hz^2) below 1/0.03 of the pilot's power
// (6750^2/4), so the decoder's own tests declare it stereo.
inline constexpr double kAudioDeviation_hz = 40000.0;
inline constexpr double kPilot_hz = synth::kDefaultPilotDeviation_hz;
inline constexpr double kTone_hz = 1000.0;
inline constexpr std::size_t kBlock = 65536;  // one engine call
inline constexpr double kUntouched = 0.25;    // a value no entry point writes

/// The analyzer's level of a sine of peak a: 20 log10(a/2) dB.
inline double level_of(double peak) {
    return 20.0 * std::log10(peak / 2.0);
}

/// Stereo multiplex with a full-scale 1 kHz tone in one channel, pilot, no RDS.
inline synth::MultiplexSettings one_channel_tone(bool left) {
    synth::MultiplexSettings spec;
    synth::ChannelSettings& channel = left ? spec.left : spec.right;
    channel.tones = {{kTone_hz, 1.0, 0.0}};
    spec.rds.enabled = false;
    spec.audio_deviation_hz = kAudioDeviation_hz;
    return spec;
}
inline synth::MultiplexSettings left_tone() {
    return one_channel_tone(true);
}
inline synth::MultiplexSettings right_tone() {
    return one_channel_tone(false);
}

/// The largest |sample| of a signal block.
inline double peak(const SignalBlock& block) {
    double p = 0.0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(block.count); ++k) {
        p = std::max(p, std::fabs(block.samples[k]));
    }
    return p;
}

class FmEntriesTest : public ::testing::Test {
protected:
    Engine engine;
    std::unique_ptr<FmAnaRes> res = std::make_unique<FmAnaRes>();
    std::unique_ptr<ParamStruct> params = std::make_unique<ParamStruct>();
    FmAnaUserSettingsStruct user{};  // tone count 0: automatic detection
    synth::GroundTruth truth;
    std::vector<double> i;
    std::vector<double> q;
    double rate_hz = 0.0;

    void SetUp() override { ASSERT_EQ(engine.setting_param_default(*params), Status::ok); }

    void capture(const synth::MultiplexSettings& spec, double capture_rate_hz,
                 synth::FmModulatorSettings modulator = {}, std::size_t count = kBlock) {
        modulator.rate_hz = capture_rate_hz;
        const synth::GroundTruth composed = synth::compose_multiplex(spec, capture_rate_hz, count);
        const std::vector<std::complex<double>> iq = synth::fm_modulate(composed.multiplex_hz, modulator);
        truth = composed;
        rate_hz = capture_rate_hz;
        i.resize(count);
        q.resize(count);
        for (std::size_t n = 0; n < count; ++n) {
            i[n] = iq[n].real();
            q[n] = iq[n].imag();
        }
    }
    InputDataStruct input() { return InputDataStruct{static_cast<double>(i.size()), rate_hz, 0.0, i.data(), q.data()}; }
    Status mono() { return engine.fm_vsa_mono_analysis(*res, input(), *params, user); }
    Status stereo() { return engine.fm_vsa_stereo_analysis(*res, input(), *params, user); }
    Status automatic() { return engine.fm_vsa_analysis(*res, input(), *params, user); }
    [[nodiscard]] std::string message() const { return {res->message}; }
    [[nodiscard]] double crosstalk_count() const { return res->crosstalk.value[50]; }
};

}  // namespace fmana::test
