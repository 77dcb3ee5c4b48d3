// SPDX-License-Identifier: Apache-2.0
// `fmana generate` writes captures that read back with the expected rate,
// length, deviation and ground truth; bad arguments fail cleanly.
#include "support/cli_test.hpp"
#include "support/measure.hpp"

#include <fmana/capture.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace fmana::io {
namespace {

class CliGenerate : public test::CliTest {
protected:
    // `fmana generate` with these arguments; returns its exit code.
    int generate(const std::string& arguments) const { return run("generate " + arguments); }
};

// Largest |instantaneous frequency| of a capture, Hz.
double peak_frequency_hz(const IqCapture& capture) {
    double peak = 0.0;
    for (const double f : test::instantaneous_frequency(capture.samples, capture.rate_hz)) {
        peak = std::max(peak, std::abs(f));
    }
    return peak;
}

TEST_F(CliGenerate, DefaultCaptureReadsBack) {
    ASSERT_EQ(generate("-o cap.sigmf-meta --truth truth.json"), 0) << text("err.txt");
    const IqCapture capture = read_sigmf(path("cap"));
    EXPECT_EQ(capture.rate_hz, 639375.0);
    EXPECT_EQ(capture.samples.size(), 639375U) << "one second";
    // cf32 keeps the phase to about 1e-7 rad: 0.01 Hz of frequency.
    EXPECT_NEAR(peak_frequency_hz(capture), 75000.0, 1.0);
    EXPECT_NEAR(std::abs(capture.samples[1000]), 0.5, 1e-6);
    const nlohmann::json truth = nlohmann::json::parse(text("truth.json"));
    EXPECT_EQ(truth.at("peak_deviation_hz"), 75000.0);
    EXPECT_EQ(truth.at("pilot").at("deviation_hz"), 6750.0);
    EXPECT_EQ(truth.at("tones").at(0).at("frequency_hz"), 1000.0);
    EXPECT_EQ(truth.at("stereo"), true);
    ASSERT_EQ(truth.at("tones").size(), 1U);
    EXPECT_EQ(truth.at("tones").at(0).at("channel"), "left");
    EXPECT_EQ(truth.at("tones").at(0).at("amplitude"), 1.0);
    // The groups sent, "PPPP/A BBBB/B CCCC/C DDDD/D": PS from the four 0A
    // groups (block D), RadioText from the 2A groups (blocks C and D), each
    // placed by the segment address in the low bits of block B.
    std::string ps(8, '?');
    std::string radiotext(64, '?');
    for (const auto& group : truth.at("rds").at("groups")) {
        const std::string sent = group.get<std::string>();
        ASSERT_EQ(sent.substr(0, 6), "C0DE/A") << sent;
        const auto block = [&](std::size_t b) { return std::stoul(sent.substr(7 * b, 4), nullptr, 16); };
        const unsigned long type = block(1) >> 11;  // group type and version
        const auto put = [](std::string& into, std::size_t at, unsigned long chars) {
            into[at] = static_cast<char>(chars >> 8);
            into[at + 1] = static_cast<char>(chars & 0xFF);
        };
        if (type == 0) {  // 0A
            put(ps, 2 * (block(1) & 3), block(3));
        } else if (type == 4) {  // 2A
            put(radiotext, 4 * (block(1) & 15), block(2));
            put(radiotext, 4 * (block(1) & 15) + 2, block(3));
        }
    }
    EXPECT_EQ(ps, "FMANA   ");
    // One second carries 12 groups: 4 × 0A and the first 8 RadioText segments.
    EXPECT_EQ(radiotext.substr(0, 32), "fmana test signal: 1 kHz in the ");
    EXPECT_NE(text("out.txt").find("639375 I/Q samples"), std::string::npos) << text("out.txt");
}

TEST_F(CliGenerate, EveryFormat) {
    ASSERT_EQ(generate("-o a.cu8 --duration 0.01 --mono --no-rds"), 0) << text("err.txt");
    EXPECT_EQ(read_raw(path("a.cu8"), SampleType::cu8, 639375.0).samples.size(), 6394U);
    ASSERT_EQ(generate("-o b.cs16 --duration 0.01 --rate 1278750 --cn 30"), 0) << text("err.txt");
    EXPECT_EQ(read_raw(path("b.cs16"), SampleType::ci16, 1278750.0).samples.size(), 12788U);
    ASSERT_EQ(generate("-o c.wav --wav-type pcm16 --duration 0.01"), 0) << text("err.txt");
    EXPECT_EQ(read_iq_wav(path("c.wav")).rate_hz, 639375.0);
    ASSERT_EQ(generate("-o d.sigmf --datatype ci16 --duration 0.01 --carrier-offset 20000"), 0) << text("err.txt");
    EXPECT_EQ(read_sigmf(path("d")).samples.size(), 6394U);
    ASSERT_EQ(generate("-o e.wav --format audio-wav --channels 1 --left-tone 440:0.5 --duration 0.1"), 0)
        << text("err.txt");
    // The reference transmission is sent with its own PI, whatever --pi says.
    ASSERT_EQ(generate("-o f.cf32 --duration 0.01 --pi 1234 --rds-reference HELLO"), 0) << text("err.txt");
    EXPECT_NE(text("out.txt").find("RDS 3000 Hz, 2 groups repeated, PI 4413"), std::string::npos) << text("out.txt");
    const AudioData audio = read_audio_wav(path("e.wav"));
    EXPECT_EQ(audio.rate_hz, 48000.0);
    ASSERT_EQ(audio.channels.size(), 1U);
    EXPECT_EQ(audio.channels[0].size(), 4800U);
}

TEST_F(CliGenerate, BadArgumentsFailWithAMessageAndWriteNothing) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"-o x.xyz", "unknown capture format"},
        {"-o x.cf32 --rate 0", "rate"},
        {"-o x.cf32 --duration -1", "duration"},
        {"-o x.cf32 --left-tone 1000", "tone '1000'"},
        {"-o x.cf32 --pi 12345", "PI code"},
        {"-o x.cf32 --rds-group 1,2,3", "four blocks"},
        {"-o x.cf32 --datatype ri8", "--datatype 'ri8'"},
        {"-o x.cf32 --pre-emphasis 60", "pre-emphasis '60'"},
        {"-o x.cf32 --rds-bit-error 99999999", "past the"},
        {"-o x.cf32 --clock 2026-13-01T00:00", "clock"},
        {"-o x.cf32 --clock 67560-01-01T00:00", "outside the range of RDS dates"},  // not taken as 2024
        {"-o x.cf32 --rate abc", "--rate"},
        // The ground truth cannot be written: the capture must not stay either.
        {"-o x.cf32 --truth no/such/dir/t.json", "ground truth"},
        {"-o x.cf32 --format audio-wav --truth no/such/dir/t.json", "ground truth"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(generate(c.arguments), 0) << c.arguments;
        EXPECT_NE(text("err.txt").find(c.message), std::string::npos) << c.arguments << ": " << text("err.txt");
        EXPECT_FALSE(std::filesystem::exists(path("x.cf32"))) << c.arguments;
    }
    EXPECT_EQ(file_count(), 2U) << "only the two logs";
}

}  // namespace
}  // namespace fmana::io
