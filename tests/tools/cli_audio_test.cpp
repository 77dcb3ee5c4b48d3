// SPDX-License-Identifier: Apache-2.0
// `fmana audio` on WAV files written here from the test-signal generator:
// the printed figures are those of the tones that were generated.
#include "support/cli_test.hpp"

#include <fmana/capture.hpp>
#include <fmana/synth.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr double kRate_hz = 48000.0;
constexpr std::size_t kSamples = 65536;
constexpr double kPointSpacing_hz = kRate_hz / 32768.0;  // detection: 32768-point FFT

class CliAudio : public fmana::test::CliTest {
protected:
    void write_wav(const std::string& name, const fmana::synth::ChannelSettings& left,
                   const fmana::synth::ChannelSettings* right) const {
        const fmana::synth::AudioSignal signal = fmana::synth::generate_audio(
            left, right != nullptr ? *right : left, fmana::synth::PreEmphasis::none, kRate_hz, kSamples);
        fmana::io::AudioData audio{kRate_hz, {signal.left}};
        if (right != nullptr) {
            audio.channels.push_back(signal.right);
        }
        // 32-bit float samples: their rounding (2^-24) lies far below the noise.
        fmana::io::write_audio_wav(path(name), audio, fmana::io::WavSampleType::float32);
    }
    nlohmann::json json_of(const std::string& arguments) const {
        EXPECT_EQ(run(arguments + " --json"), 0) << text("err.txt");
        return nlohmann::json::parse(text("out.txt"));
    }
};

// A 1 kHz sine of amplitude 0.5 (power 1/8) in white noise of sigma 1e-3:
// the band 200 Hz .. 20 kHz holds 2 sigma^2 (its points * spacing) / fs of
// the noise. 0.5 dB covers the noise estimate, as in the library's tests.
TEST_F(CliAudio, MonoToneInNoise) {
    fmana::synth::ChannelSettings channel;
    channel.tones = {{1000.0, 0.5}};
    const double sigma = 1e-3;
    channel.noise = {sigma, 9, 0.0};
    write_wav("mono.wav", channel, nullptr);

    const nlohmann::json report = json_of("audio mono.wav");
    EXPECT_EQ(report.at("samples_used").get<double>(), 65536.0);
    ASSERT_EQ(report.at("channels").size(), 1U);
    const nlohmann::json& mono = report.at("channels")[0];
    EXPECT_TRUE(mono.at("tone_found").get<bool>());
    double band_points = 0.0;
    for (double f = 0.0; f <= 20000.0; f += kPointSpacing_hz) {
        band_points += f >= 200.0 ? 1.0 : 0.0;
    }
    const double snr_db = 10.0 * std::log10(0.125 / (2.0 * sigma * sigma * band_points * kPointSpacing_hz / kRate_hz));
    const nlohmann::json& figures = mono.at("figures");
    EXPECT_NEAR(figures.at("snr_db").get<double>(), snr_db, 0.5);
    EXPECT_NEAR(figures.at("sinad_db").get<double>(), 10.0 * std::log10(1.0 + std::pow(10.0, snr_db / 10.0)), 0.5);
    EXPECT_EQ(figures.at("fundamental_hz").get<double>(), 1000.0);
    // The detected peak of a sine of amplitude 0.5 is 20 log10(0.25) less
    // the window's scalloping a third of a point off its centre (< 0.5 dB).
    const nlohmann::json& tone = mono.at("tones")[0];
    EXPECT_EQ(tone.at("frequency_hz").get<double>(), 1000.0);
    EXPECT_NEAR(tone.at("level_db").get<double>(), 20.0 * std::log10(0.25), 0.5);
}

// Left: a tone on a point centre with its 2nd harmonic 40 dB down; right:
// the same 40 dB below the left. THD -40 dB; crosstalk -40 dB at the tone.
TEST_F(CliAudio, StereoHarmonicsAndCrosstalk) {
    const double f0_hz = 683.0 * kPointSpacing_hz;  // 1000.49 Hz
    fmana::synth::ChannelSettings left;
    left.harmonics = {{f0_hz, {0.5, 0.005}}};
    left.noise = {1e-6, 4, 0.0};
    fmana::synth::ChannelSettings right;
    right.harmonics = {{f0_hz, {0.005, 0.00005}}};
    right.noise = {1e-8, 4, 0.0};
    write_wav("stereo.wav", left, &right);

    const nlohmann::json report = json_of("audio stereo.wav");
    ASSERT_EQ(report.at("channels").size(), 2U);
    const nlohmann::json& l = report.at("channels")[0];
    EXPECT_EQ(l.at("channel").get<std::string>(), "left");
    // On point centres the peak levels are exact; the noise 134 dB below the
    // tone moves the harmonic by < 0.01 dB.
    EXPECT_NEAR(l.at("figures").at("thd_db").get<double>(), -40.0, 0.2);
    bool second_found = false;
    for (const nlohmann::json& h : l.at("harmonics")) {
        if (h.at("number").get<double>() == 2.0) {
            second_found = true;
            EXPECT_EQ(h.at("frequency_hz").get<double>(), 2000.0);
            EXPECT_NEAR(h.at("level_db").get<double>() - l.at("tones")[0].at("level_db").get<double>(), -40.0, 0.05);
        }
    }
    EXPECT_TRUE(second_found);
    const nlohmann::json& r = report.at("channels")[1];
    EXPECT_NEAR(l.at("figures").at("level_db").get<double>() - r.at("figures").at("level_db").get<double>(), 40.0, 0.1);

    const nlohmann::json& crosstalk = report.at("crosstalk");
    ASSERT_EQ(crosstalk.size(), 1U);  // the right tone lies outside the 25 dB window
    EXPECT_EQ(crosstalk[0].at("frequency_hz").get<double>(), 1000.0);
    EXPECT_EQ(crosstalk[0].at("channel").get<std::string>(), "left");
    EXPECT_NEAR(crosstalk[0].at("crosstalk_db").get<double>(), -40.0, 0.1);
}

TEST_F(CliAudio, CallerTonesWeightingAndTheReadableReport) {
    fmana::synth::ChannelSettings left;
    left.tones = {{1000.0, 0.5}};
    left.noise = {1e-4, 2, 0.0};
    fmana::synth::ChannelSettings right;
    right.tones = {{3000.0, 0.5}};
    right.noise = {1e-4, 2, 0.0};
    write_wav("stereo.wav", left, &right);

    ASSERT_EQ(run("audio stereo.wav --tones 1000:L,3000:R --weighting a-weighting"), 0) << text("err.txt");
    const std::string out = text("out.txt");
    for (const char* expected :
         {"left channel", "right channel", "tone 1000.0 Hz", "tone 3000.0 Hz", "SNR", "THD", "Crosstalk"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << '\n' << out;
    }
    // The caller's tones in each channel's list; A-weighting lifts 3 kHz by
    // 1.2 dB over 1 kHz (IEC 61672), which the block levels show.
    const nlohmann::json report = json_of("audio stereo.wav --tones 1000:L,3000:R --weighting a-weighting");
    const double left_db = report.at("channels")[0].at("tones")[0].at("level_db").get<double>();
    const double right_db = report.at("channels")[1].at("tones")[0].at("level_db").get<double>();
    const nlohmann::json plain = json_of("audio stereo.wav --tones 1000:L,3000:R");
    const double plain_left_db = plain.at("channels")[0].at("tones")[0].at("level_db").get<double>();
    const double plain_right_db = plain.at("channels")[1].at("tones")[0].at("level_db").get<double>();
    EXPECT_NEAR((right_db - plain_right_db) - (left_db - plain_left_db), 1.2, 0.05);

    EXPECT_NE(run("audio stereo.wav --tones 1000:X"), 0);
    EXPECT_NE(text("err.txt").find("unknown channel"), std::string::npos) << text("err.txt");
    EXPECT_NE(run("audio missing.wav"), 0);
    EXPECT_NE(text("err.txt").find("missing.wav"), std::string::npos) << text("err.txt");
}

// What the analysis cannot measure is refused with a message naming the
// problem, not reported as figures: a file too short to resolve the band's
// 200 Hz edge (960 samples at 48 kHz: the window's main lobe, 4 points of
// rate / N either side, must not reach 0 Hz), tones outside the band, curves
// the library does not know (it would apply its band limit instead), and
// parameters that are not numbers.
TEST_F(CliAudio, RefusesWhatCannotBeMeasured) {
    fmana::synth::ChannelSettings channel;
    channel.tones = {{1000.0, 0.5}};
    channel.noise = {1e-3, 4, 0.0};
    const fmana::synth::AudioSignal signal =
        fmana::synth::generate_audio(channel, channel, fmana::synth::PreEmphasis::none, kRate_hz, 960);
    fmana::io::write_audio_wav(path("960.wav"), {kRate_hz, {signal.left}}, fmana::io::WavSampleType::float32);
    fmana::io::write_audio_wav(path("959.wav"), {kRate_hz, {{signal.left.begin(), signal.left.end() - 1}}},
                               fmana::io::WavSampleType::float32);
    fmana::io::write_audio_wav(path("10.wav"), {kRate_hz, {{signal.left.begin(), signal.left.begin() + 10}}},
                               fmana::io::WavSampleType::float32);
    const nlohmann::json shortest = json_of("audio 960.wav");
    EXPECT_NEAR(shortest.at("channels")[0].at("figures").at("fundamental_hz").get<double>(), 1000.0, 10.0);

    struct Case {
        const char* arguments;
        const char* message;
    };
    for (const Case& c : {
             Case{"audio 10.wav",
                  "10.wav: 10 samples are too few to resolve the 200 Hz edge of the analysed band; "
                  "at 48000 Hz the analysis needs at least 960"},
             Case{"audio 959.wav", "959.wav: 959 samples are too few"},
             Case{"audio 960.wav --tones 1e308", "--tones: 1e+308 Hz lies outside the analysed band 200 to 20000 Hz"},
             Case{"audio 960.wav --tones 150", "--tones: 150 Hz lies outside"},
             Case{"audio 960.wav --tones 1000,,2000", "--tones: '1000,,2000' has an empty item"},
             Case{"audio 960.wav --tones 1000x", "--tones: '1000x' is not a number"},
             Case{"audio 960.wav --weighting bogus", "--weighting: unknown curve 'bogus' (a-weighting, c-weighting"},
             Case{"audio 960.wav --weighting a=abc", "--weighting: unknown curve 'a'"},
             Case{"audio 960.wav --weighting hpf=abc", "--weighting hpf: 'abc' is not a number"},
             Case{"audio 960.wav --weighting hpf=inf", "--weighting hpf: 'inf' is not a finite number"},
             Case{"audio 960.wav --weighting hpf", "--weighting: hpf needs the corner frequency in Hz"},
             Case{"audio 960.wav --weighting deemphasis=-75e-6", "deemphasis needs a positive value"},
             Case{"audio 960.wav --weighting a-weighting=3", "a-weighting takes no parameter"},
         }) {
        EXPECT_EQ(run(c.arguments), 1) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
    }
    EXPECT_EQ(run("audio 960.wav --weighting band-limit --weighting hpf=50 --weighting deemphasis=75e-6"), 0)
        << text("err.txt");
}

// Where the only "tone" is a peak of the noise (white noise alone, or a
// tone 2 Hz above the band's edge that the band leaves out), the analysis
// reports no tone and fails instead of giving that peak's figures; a weak
// tone 30 dB above the noise floor is still found.
TEST_F(CliAudio, NoToneAboveTheNoiseFloor) {
    struct Case {
        const char* name;
        double f_hz;
        double amplitude;
        bool found;
    };
    for (const Case& c : {Case{"noise.wav", 1000.0, 0.0, false}, Case{"edge.wav", 202.0, 0.5, false},
                          // 3e-4 in noise of sigma 1e-3: the tone's power 4.5e-8 against
                          // 1e-6 * 1.5 Hz / 24 kHz = 6e-11 in one noise bandwidth, 29 dB.
                          Case{"weak.wav", 1000.0, 3e-4, true}}) {
        fmana::synth::ChannelSettings channel;
        if (c.amplitude > 0.0) {
            channel.tones = {{c.f_hz, c.amplitude}};
        }
        channel.noise = {1e-3, 5, 0.0};
        write_wav(c.name, channel, nullptr);
        EXPECT_EQ(run(std::string("audio ") + c.name + " --json"), c.found ? 0 : 1) << c.name << text("err.txt");
        if (c.found) {
            const nlohmann::json mono = nlohmann::json::parse(text("out.txt")).at("channels")[0];
            EXPECT_TRUE(mono.at("tone_found").get<bool>()) << c.name;
            EXPECT_EQ(mono.at("figures").at("fundamental_hz").get<double>(), c.f_hz) << c.name;
        } else {
            EXPECT_NE(text("err.txt").find(std::string(c.name) + ": no tone found in the 200 to 20000 Hz band"),
                      std::string::npos)
                << text("err.txt");
            EXPECT_NE(text("err.txt").find("dB above the noise floor"), std::string::npos) << text("err.txt");
        }
    }
}

// A file of more frames than a read loads at once (2^26) is analyzed from
// its start: only the analyzed samples are read. The file is sparse: a
// 16-bit mono header announcing 2^26 + 1 frames, a tone in the first 65536.
TEST_F(CliAudio, LongFileIsReadOnlyAsFarAsAnalyzed) {
    constexpr std::uint32_t kFrames = (1U << 26) + 1U;
    constexpr std::uint32_t kDataBytes = 2U * kFrames;
    {
        std::ofstream wav(path("long.wav"), std::ios::binary);
        const auto u32 = [&wav](std::uint32_t v) {
            for (int k = 0; k < 4; ++k) {
                wav.put(static_cast<char>((v >> (8 * k)) & 0xFFU));
            }
        };
        const auto u16 = [&wav](std::uint32_t v) {
            wav.put(static_cast<char>(v & 0xFFU));
            wav.put(static_cast<char>((v >> 8) & 0xFFU));
        };
        wav.write("RIFF", 4);
        u32(36U + kDataBytes);
        wav.write("WAVEfmt ", 8);
        u32(16);
        u16(1);  // PCM
        u16(1);  // mono
        u32(48000);
        u32(96000);
        u16(2);
        u16(16);
        wav.write("data", 4);
        u32(kDataBytes);
        for (std::size_t n = 0; n < kSamples; ++n) {
            const double x = 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / kRate_hz);
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0))));
        }
    }
    std::filesystem::resize_file(path("long.wav"), 44U + kDataBytes);
    const nlohmann::json report = json_of("audio long.wav");
    EXPECT_EQ(report.at("samples_used").get<double>(), 65536.0);
    EXPECT_EQ(report.at("samples_total").get<double>(), static_cast<double>(kFrames)) << "told by the header";
    EXPECT_EQ(report.at("channels")[0].at("figures").at("fundamental_hz").get<double>(), 1000.0);
}

}  // namespace
