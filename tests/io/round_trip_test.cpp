// SPDX-License-Identifier: Apache-2.0
// Every capture format written and read back: samples within the format's
// quantisation step, the rate exact, the SigMF meta valid JSON with the core fields.
#include "support/temp_dir.hpp"

#include <fmana/capture.hpp>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace fmana::io {
namespace {

using test::TempDirTest;

// Sends known captures and audio through the library's writers into a temporary directory, then
// compares what the readers return with the originals in memory. The parameterised suites run one
// test body over a table of formats, with the permitted error stored beside the format. Separate
// tests cover the SigMF metadata and file naming, the count of clipped values, and the choice of
// reader from a file name. Raw files are the special case throughout: the caller has to supply the
// rate when reading them.
constexpr double kRate_hz = 639375.0;

// Gives 1000 samples: three fixed ones, then 997 phasor steps, so index 5 holds step n = 2. The
// fixed ones come first because the round-trip test checks index 0 for full scale. Nothing exceeds
// ±1, which lets that test demand a clip count of zero.
IqCapture test_capture() {
    IqCapture capture;
    capture.rate_hz = kRate_hz;
    // Full scale, zero, and a rotating phasor that visits many levels.
    capture.samples = {{1.0, -1.0}, {0.0, 0.0}, {-1.0, 1.0}};
    for (int n = 0; n < 997; ++n) {
        capture.samples.push_back(std::polar(0.9, 0.37 * n));
    }
    return capture;
}

enum class Kind { sigmf, raw, wav };

struct RoundTripCase {
    const char* name;
    Kind kind;
    SampleType type;
    // Used by the wav cases only, as type is by the sigmf and raw ones; the table leaves the other
    // field value-initialised.
    WavSampleType wav_type;
    double tolerance;  // largest error of one value
};

// WithParamInterface adds just the parameter, because TempDirTest already brings the gtest fixture
// base; TestWithParam would bring in a second one.
class RoundTrip : public TempDirTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, SamplesAndRateSurvive) {
    const RoundTripCase c = GetParam();
    const IqCapture original = test_capture();
    IqCapture back;
    WriteReport report;
    switch (c.kind) {
        case Kind::sigmf:
            report = write_sigmf(path("rec"), original, c.type);
            back = read_sigmf(path("rec.sigmf-meta"));
            EXPECT_EQ(read_sigmf(path("rec.sigmf-data")).samples, back.samples) << "either file names the recording";
            break;
        case Kind::raw:
            report = write_raw(path("rec.bin"), original, c.type);
            // The raw reader is told the type and rate, so for this kind the later rate check
            // shows that the given rate is passed through.
            back = read_raw(path("rec.bin"), c.type, kRate_hz);
            // An exact size match means the file holds samples alone, with no header or padding.
            EXPECT_EQ(std::filesystem::file_size(path("rec.bin")), original.samples.size() * sample_bytes(c.type));
            break;
        case Kind::wav:
            report = write_iq_wav(path("rec.wav"), original, c.wav_type);
            back = read_iq_wav(path("rec.wav"));
            break;
    }
    EXPECT_EQ(report.samples, original.samples.size());
    EXPECT_EQ(report.clipped, 0U);
    EXPECT_EQ(back.rate_hz, kRate_hz);
    // Stops the test on a length mismatch, since the loop below indexes both vectors up to the
    // same count.
    ASSERT_EQ(back.samples.size(), original.samples.size());
    double worst = 0.0;
    for (std::size_t n = 0; n < back.samples.size(); ++n) {
        worst = std::max({worst, std::abs(back.samples[n].real() - original.samples[n].real()),
                          std::abs(back.samples[n].imag() - original.samples[n].imag())});
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_GT(worst, 0.0) << "a rotating phasor cannot be exact in " << c.name;
    // Full scale stays full scale in every format.
    EXPECT_NEAR(back.samples[0].real(), 1.0, 1e-12);
    // The tolerance is far below half a step, so both ends must fall exactly on a code: with steps
    // of 1/127.5, the 255 steps of an unsigned byte span exactly -1 to 1.
    EXPECT_NEAR(back.samples[0].imag(), -1.0, 1e-12);
}

// Half a quantisation step: float has 24 bits (0.9 · 2^-24 ≈ 5.4e-8), ci16
// steps of 1/32767, ci8 steps of 1/127, cu8 steps of 1/127.5.
INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    ::testing::Values(RoundTripCase{"sigmf cf32", Kind::sigmf, SampleType::cf32, {}, 6e-8},
                      RoundTripCase{"sigmf ci16", Kind::sigmf, SampleType::ci16, {}, 0.5 / 32767 + 1e-15},
                      RoundTripCase{"sigmf cu8", Kind::sigmf, SampleType::cu8, {}, 0.5 / 127.5 + 1e-15},
                      RoundTripCase{"raw cf32", Kind::raw, SampleType::cf32, {}, 6e-8},
                      RoundTripCase{"raw cs16", Kind::raw, SampleType::ci16, {}, 0.5 / 32767 + 1e-15},
                      RoundTripCase{"raw cu8", Kind::raw, SampleType::cu8, {}, 0.5 / 127.5 + 1e-15},
                      RoundTripCase{"sigmf ci8", Kind::sigmf, SampleType::ci8, {}, 0.5 / 127 + 1e-15},
                      RoundTripCase{"raw cs8", Kind::raw, SampleType::ci8, {}, 0.5 / 127 + 1e-15},
                      RoundTripCase{"wav float", Kind::wav, {}, WavSampleType::float32, 6e-8},
                      RoundTripCase{"wav pcm16", Kind::wav, {}, WavSampleType::pcm16, 0.5 / 32767 + 1e-15}));

using SigmfMeta = TempDirTest;

TEST_F(SigmfMeta, IsJsonWithTheCoreFields) {
    IqCapture capture = test_capture();
    capture.center_frequency_hz = 98.5e6;
    capture.description = "test capture";
    // The name given here is the metadata file's, yet the data file must appear beside it; further
    // down the same recording is read by its bare stem.
    write_sigmf(path("rec.sigmf-meta"), capture, SampleType::ci16);
    ASSERT_TRUE(std::filesystem::exists(path("rec.sigmf-data")));
    std::ifstream in(path("rec.sigmf-meta"));
    const nlohmann::json meta = nlohmann::json::parse(in);
    EXPECT_EQ(meta.at("global").at("core:datatype"), "ci16_le");
    EXPECT_EQ(meta.at("global").at("core:sample_rate"), kRate_hz);
    EXPECT_EQ(meta.at("global").at("core:version"), "1.0.0");
    EXPECT_EQ(meta.at("global").at("core:description"), "test capture");
    EXPECT_EQ(meta.at("captures").at(0).at("core:sample_start"), 0);
    EXPECT_EQ(meta.at("captures").at(0).at("core:frequency"), 98.5e6);
    EXPECT_TRUE(meta.at("annotations").is_array());
    const IqCapture back = read_sigmf(path("rec"));
    EXPECT_EQ(back.center_frequency_hz, 98.5e6);
    EXPECT_EQ(back.description, "test capture");
    // The metadata and data files are the two expected, so this test must write one recording and
    // nothing else into the directory.
    EXPECT_EQ(file_count(), 2U) << "no temporary files left";
}

// Works on names alone, writing no files: a bare stem and three suffixed forms must all lead to
// the same pair of paths.
TEST_F(SigmfMeta, PathsFromAnyName) {
    for (const char* name : {"a/rec", "a/rec.sigmf", "a/rec.sigmf-meta", "a/rec.sigmf-data"}) {
        const SigmfPaths paths = sigmf_paths(name);
        EXPECT_EQ(paths.meta, std::filesystem::path("a/rec.sigmf-meta")) << name;
        EXPECT_EQ(paths.data, std::filesystem::path("a/rec.sigmf-data")) << name;
    }
}

using Clipping = TempDirTest;

// Clipping is counted per component, not per sample: 1.5 and -2.0 belong to one sample but give 2,
// while the second sample is in range and adds nothing.
TEST_F(Clipping, IntegerFormatsLimitAndCount) {
    IqCapture capture;
    capture.rate_hz = kRate_hz;
    capture.samples = {{1.5, -2.0}, {0.5, 0.25}};
    EXPECT_EQ(write_raw(path("x.cs16"), capture, SampleType::ci16).clipped, 2U);
    const IqCapture back = read_raw(path("x.cs16"), SampleType::ci16, kRate_hz);
    EXPECT_EQ(back.samples[0], std::complex<double>(1.0, -1.0));
    EXPECT_EQ(write_raw(path("x.cu8"), capture, SampleType::cu8).clipped, 2U);
    EXPECT_EQ(write_iq_wav(path("x.wav"), capture, WavSampleType::pcm16).clipped, 2U);
    EXPECT_EQ(write_raw(path("x.cf32"), capture, SampleType::cf32).clipped, 0U) << "float keeps any level";
    // Exact equality is possible because 1.5 and -2.0 are both representable in a 32-bit float.
    EXPECT_EQ(read_raw(path("x.cf32"), SampleType::cf32, kRate_hz).samples[0], std::complex<double>(1.5, -2.0));
}

struct AudioCase {
    std::size_t channels;
    WavSampleType type;
    double tolerance;
};

class AudioRoundTrip : public TempDirTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(AudioRoundTrip, ChannelsSurvive) {
    const AudioCase c = GetParam();
    AudioData audio;
    audio.rate_hz = 48000.0;
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
        std::vector<double> x(4800);
        for (std::size_t n = 0; n < x.size(); ++n) {
            // The frequency grows with the channel number, so swapped or duplicated channels show
            // up: at n = 10 the first holds 0.8·sin(0.5) ≈ 0.384 and the second 0.8·sin(1.0) ≈
            // 0.673.
            x[n] = 0.8 * std::sin(0.05 * static_cast<double>(n * (ch + 1)));
        }
        audio.channels.push_back(x);
    }
    write_audio_wav(path("a.wav"), audio, c.type);
    const AudioData back = read_audio_wav(path("a.wav"));
    EXPECT_EQ(back.rate_hz, 48000.0);
    ASSERT_EQ(back.channels.size(), c.channels);
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
        ASSERT_EQ(back.channels[ch].size(), 4800U);
        for (std::size_t n = 0; n < 4800; ++n) {
            ASSERT_NEAR(back.channels[ch][n], audio.channels[ch][n], c.tolerance) << ch << " " << n;
        }
    }
}

// Half a 16-bit step is about 1.5e-5, with 1e-15 added for rounding in double arithmetic. For
// float, the 0.8 peak gives at most 0.8 · 2^-24 ≈ 4.8e-8.
INSTANTIATE_TEST_SUITE_P(Layouts, AudioRoundTrip,
                         ::testing::Values(AudioCase{1, WavSampleType::float32, 6e-8},
                                           AudioCase{2, WavSampleType::float32, 6e-8},
                                           AudioCase{1, WavSampleType::pcm16, 0.5 / 32767 + 1e-15},
                                           AudioCase{2, WavSampleType::pcm16, 0.5 / 32767 + 1e-15}));

using ReadCapture = TempDirTest;

TEST_F(ReadCapture, ChoosesTheReaderByName) {
    const IqCapture capture = test_capture();
    write_sigmf(path("a.sigmf-meta"), capture, SampleType::cf32);
    write_iq_wav(path("b.wav"), capture, WavSampleType::float32);
    write_raw(path("c.cu8"), capture, SampleType::cu8);
    write_raw(path("d.raw"), capture, SampleType::ci16);
    EXPECT_EQ(read_capture(path("a.sigmf-meta")).samples.size(), capture.samples.size());
    EXPECT_EQ(read_capture(path("b.wav")).rate_hz, kRate_hz);
    // The rate asked for differs from the one the capture was made with, so the result must come
    // from the argument; the empty type leaves the .cu8 name to supply it.
    EXPECT_EQ(read_capture(path("c.cu8"), {}, 1e6).rate_hz, 1e6);
    EXPECT_NEAR(read_capture(path("d.raw"), SampleType::ci16, kRate_hz).samples[5].real(), capture.samples[5].real(),
                1e-4);
    EXPECT_THROW((void)read_capture(path("c.cu8")), CaptureError) << "raw needs a rate";
    EXPECT_THROW((void)read_capture(path("d.raw"), {}, kRate_hz), CaptureError) << "and a type";
    EXPECT_THROW((void)read_capture(path("e.xyz"), {}, kRate_hz), CaptureError);
    EXPECT_EQ(capture_format_from_path("X.SIGMF-META"), CaptureFormat::sigmf);
}

}  // namespace
}  // namespace fmana::io
