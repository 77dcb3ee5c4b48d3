// SPDX-License-Identifier: Apache-2.0
// An engine that runs operation 's' on generated multiplex signals, and the
// 1 kHz tone measurements of its sum, difference, left and right channels.
#pragma once

#include "engine/defaults.hpp"
#include "engine/message.hpp"
#include "engine/storage.hpp"
#include "support/engine_test.hpp"
#include "support/measure.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fmana::test {

// Audio at 30 kHz deviation: a full-scale tone in one channel puts 15 kHz
// peak into each of the sum and difference signals (pre-emphasis off).
inline constexpr double kAudioDeviation_hz = 30000.0;
inline constexpr double kToneHalf_hz = kAudioDeviation_hz / 2.0;
inline constexpr double kPilot_hz = synth::kDefaultPilotDeviation_hz;  // 6750 Hz peak
inline constexpr double kTone_hz = 1000.0;
inline constexpr double kOutputRate_hz = 42625.0;
// 341 samples at 42625 Hz are exactly 8 cycles of 1 kHz.
inline constexpr std::size_t kWholeCycles = 341;

/// Stereo multiplex with a 1 kHz tone of the given amplitudes (full scale 1)
/// in the left and right channels, pilot at 6750 Hz, no RDS.
inline synth::MultiplexSettings tone_spec(double left, double right) {
    synth::MultiplexSettings spec;
    if (left != 0.0) {
        spec.left.tones.push_back({kTone_hz, left, 0.0});
    }
    if (right != 0.0) {
        spec.right.tones.push_back({kTone_hz, right, 0.0});
    }
    spec.rds.enabled = false;
    spec.audio_deviation_hz = kAudioDeviation_hz;
    return spec;
}

inline double level_db(double amplitude_ratio) {
    return 20.0 * std::log10(amplitude_ratio);
}

struct Channels {
    SineFit sum;
    SineFit difference;
    SineFit left;   // sum + difference
    SineFit right;  // sum - difference
};

class StereoTest : public EngineTest {
protected:
    void SetUp() override {
        write_default_params(storage.params, DefaultNames::with);
        clear_block(storage.input);
    }

    ParamFields& params() { return storage.params.named; }
    const EngineResult& result() const { return storage.result; }

    void load_samples(const std::vector<double>& x, double rate_hz) {
        const std::size_t n = std::min(x.size(), kMaxInputSamples);
        std::copy_n(x.begin(), n, storage.input.first);
        storage.input.count = static_cast<double>(n);
        storage.input.rate_hz = rate_hz;
        storage.input.array_mode = 1.0;
    }

    void load_multiplex(const synth::MultiplexSettings& spec, double rate_hz, std::size_t count) {
        load_samples(synth::compose_multiplex(spec, rate_hz, count).multiplex_hz, rate_hz);
    }

    /// FM-modulates count samples of spec at capture_rate_hz, demodulates them
    /// with operation 'd' and loads the multiplex signal it gives.
    void demodulate_capture(const synth::MultiplexSettings& spec, double capture_rate_hz, std::size_t count) {
        synth::FmModulatorSettings modulator;
        modulator.rate_hz = capture_rate_hz;
        const synth::Capture capture =
            synth::generate_capture(spec, modulator, static_cast<double>(count) / capture_rate_hz);
        const std::size_t n = std::min(capture.iq.size(), kMaxInputSamples);
        for (std::size_t k = 0; k < n; ++k) {
            storage.input.first[k] = capture.iq[k].real();
            storage.input.second[k] = capture.iq[k].imag();
        }
        storage.input.count = static_cast<double>(n);
        storage.input.rate_hz = capture_rate_hz;
        storage.input.array_mode = 0.0;
        run(Operation::demodulate);
        ASSERT_EQ(storage.result.status, 1.0) << message_text(storage.result);
        const auto demodulated = static_cast<std::size_t>(storage.result.count);
        const double rate_hz = storage.result.rate_hz;
        const std::vector<double> x(storage.result.main.values, storage.result.main.values + demodulated);
        clear_block(storage.input);
        load_samples(x, rate_hz);
    }

    void run_stereo() { run(Operation::stereo); }

    std::vector<double> sum() const {
        const auto n = static_cast<std::size_t>(result().count);
        return {result().main.values, result().main.values + n};
    }
    std::vector<double> difference() const {
        const auto n = static_cast<std::size_t>(result().count);
        const auto b = result().main.second_half();
        return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)};
    }

    /// The 1 kHz tone in each channel, over the largest whole number of cycles.
    Channels channels() const {
        const std::vector<double> a = sum();
        const std::vector<double> b = difference();
        const std::size_t n = a.size() / kWholeCycles * kWholeCycles;
        std::vector<double> left(n);
        std::vector<double> right(n);
        for (std::size_t k = 0; k < n; ++k) {
            left[k] = a[k] + b[k];
            right[k] = a[k] - b[k];
        }
        const double fs = result().rate_hz;
        return {fit_sine(std::span(a).first(n), fs, kTone_hz), fit_sine(std::span(b).first(n), fs, kTone_hz),
                fit_sine(left, fs, kTone_hz), fit_sine(right, fs, kTone_hz)};
    }
};

}  // namespace fmana::test
