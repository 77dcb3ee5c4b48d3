// SPDX-License-Identifier: Apache-2.0
// Every bad file gives a CaptureError that names the file and the problem;
// a failed write leaves nothing behind and an existing file untouched.
#include "support/temp_dir.hpp"

#include <fmana/capture.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

namespace fmana::io {
namespace {

using test::TempDirTest;

// The text holds zero bytes, so the cases build strings from it with the explicit length 8;
// without the length the string would end at the first byte and be empty. The bytes are two
// little-endian floats: 00 00 80 3f is 1.0, then 0.0.
const char* const kGoodData = "\x00\x00\x80\x3f\x00\x00\x00\x00";  // one cf32 sample (1, 0)

// The argument goes between the braces of the global object as it stands, so callers pass JSON
// members separated by commas and without a trailing one. The single capture segment starts at
// sample 0, which keeps the captures part from being the reason for a refusal.
std::string meta_with(const std::string& global) {
    return R"({"global": {)" + global + R"(}, "captures": [{"core:sample_start": 0}], "annotations": []})";
}

// One broken recording and the refusal it must get. An absent data file needs its own mark because
// an empty string is a case by itself: a data file that exists with no bytes in it.
struct BadSigmf {
    const char* name;
    std::optional<std::string> meta;  // nullopt: no meta file
    std::string data;                 // "-": no data file
    const char* problem;              // part of the expected message
    const char* file;                 // the file the message names
};

// Joins the temporary directory helpers with the table of cases, so that each row runs as a test
// of its own.
class BadSigmfFile : public TempDirTest, public ::testing::WithParamInterface<BadSigmf> {};

// Writes whichever of the two files the case has, opens the recording by its meta file and checks
// the refusal. The name given is the meta file's in every case, yet the error has to name the data
// file when the data is at fault.
TEST_P(BadSigmfFile, ClearMessageNamingTheFile) {
    const BadSigmf c = GetParam();
    if (c.meta) {
        write_text("rec.sigmf-meta", *c.meta);
    }
    if (c.data != "-") {
        write_text("rec.sigmf-data", c.data);
    }
    // The exception is caught by hand because its text and its file are both examined. An
    // exception of another type is not caught here and fails the test.
    try {
        (void)read_sigmf(path("rec.sigmf-meta"));
        FAIL() << c.name << ": no error";
    } catch (const CaptureError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(c.problem), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.file), std::string::npos) << c.name << ": " << message;
        // Only the last part of the path is compared, since the directory is a temporary one. The
        // text and the file() value are checked separately: one is for people, the other for
        // calling code.
        EXPECT_EQ(e.file().filename(), c.file);
    }
}

// A valid global object with these capture segments.
std::string captures_with(const std::string& segments) {
    // The counterpart of meta_with: here the global object is valid and fixed, and the segments
    // vary. The text lands between the array brackets unchecked, so a case can pass one segment,
    // several separated by commas, or something that is not an object, such as 5.
    return R"({"global": {"core:datatype": "cf32_le", "core:version": "1.0.0", "core:sample_rate": 639375},
               "captures": [)" +
           segments + R"(]})";
}

// Members for meta_with that lack only the sample rate. Used alone they make the "no rate" case;
// the other cases append a comma and a rate of their own.
constexpr char kTypeAndVersion[] = R"("core:datatype": "cf32_le", "core:version": "1.0.0")";
// A complete set of global members, so a case built on it fails because of its data file or the
// extra member it appends.
constexpr char kCf32Rate[] = R"("core:datatype": "cf32_le", "core:version": "1.0.0", "core:sample_rate": 639375)";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSigmfFile,
    ::testing::Values(
        BadSigmf{"no meta", std::nullopt, std::string(kGoodData, 8), "cannot open", "rec.sigmf-meta"},
        BadSigmf{"not JSON", "{\"global\": {", std::string(kGoodData, 8), "malformed JSON", "rec.sigmf-meta"},
        BadSigmf{"no global", "[1, 2]", std::string(kGoodData, 8), "no \"global\"", "rec.sigmf-meta"},
        BadSigmf{"no datatype", meta_with(R"("core:version": "1.0.0", "core:sample_rate": 1e6)"),
                 std::string(kGoodData, 8), "core:datatype is missing", "rec.sigmf-meta"},
        BadSigmf{"unknown datatype",
                 meta_with(R"("core:datatype": "ri8", "core:version": "1.0.0", "core:sample_rate": 1e6)"),
                 std::string(kGoodData, 8), "unknown datatype 'ri8'", "rec.sigmf-meta"},
        BadSigmf{"big-endian",
                 meta_with(R"("core:datatype": "cf32_be", "core:version": "1.0.0", "core:sample_rate": 1e6)"),
                 std::string(kGoodData, 8), "unknown datatype 'cf32_be'", "rec.sigmf-meta"},
        BadSigmf{"no version", meta_with(R"("core:datatype": "cf32_le", "core:sample_rate": 1e6)"),
                 std::string(kGoodData, 8), "core:version", "rec.sigmf-meta"},
        BadSigmf{"no rate", meta_with(kTypeAndVersion), std::string(kGoodData, 8), "core:sample_rate is missing",
                 "rec.sigmf-meta"},
        BadSigmf{"zero rate", meta_with(std::string(kTypeAndVersion) + R"(, "core:sample_rate": 0)"),
                 std::string(kGoodData, 8), "must be positive", "rec.sigmf-meta"},
        BadSigmf{"negative rate", meta_with(std::string(kTypeAndVersion) + R"(, "core:sample_rate": -639375)"),
                 std::string(kGoodData, 8), "must be positive", "rec.sigmf-meta"},
        BadSigmf{"text rate", meta_with(std::string(kTypeAndVersion) + R"(, "core:sample_rate": "fast")"),
                 std::string(kGoodData, 8), "not a number", "rec.sigmf-meta"},
        BadSigmf{"no data", meta_with(kCf32Rate), "-", "cannot open", "rec.sigmf-data"},
        BadSigmf{"truncated", meta_with(kCf32Rate), std::string(kGoodData, 8) + "abcde", "truncated", "rec.sigmf-data"},
        BadSigmf{"odd length", meta_with(kCf32Rate), std::string(kGoodData, 8) + "abcd", "odd length",
                 "rec.sigmf-data"},
        BadSigmf{"empty data", meta_with(kCf32Rate), "", "no samples", "rec.sigmf-data"},
        // Fields that change where the samples are or what they mean: honoured
        // when fmana can, refused otherwise, never ignored.
        BadSigmf{"two channels", meta_with(std::string(kCf32Rate) + R"(, "core:num_channels": 2)"),
                 std::string(kGoodData, 8), "core:num_channels is 2", "rec.sigmf-meta"},
        BadSigmf{"channels as text", meta_with(std::string(kCf32Rate) + R"(, "core:num_channels": "one")"),
                 std::string(kGoodData, 8), "core:num_channels must be a whole number", "rec.sigmf-meta"},
        BadSigmf{"negative start", captures_with(R"({"core:sample_start": -1})"), std::string(kGoodData, 8),
                 "core:sample_start must be a whole number >= 0, not -1", "rec.sigmf-meta"},
        BadSigmf{"fractional start", captures_with(R"({"core:sample_start": 0.5})"), std::string(kGoodData, 8),
                 "core:sample_start must be a whole number", "rec.sigmf-meta"},
        BadSigmf{"huge start", captures_with(R"({"core:sample_start": 18446744073709551615})"),
                 std::string(kGoodData, 8), "core:sample_start 18446744073709551615 is too large", "rec.sigmf-meta"},
        BadSigmf{"start past the end", captures_with(R"({"core:sample_start": 1})"), std::string(kGoodData, 8),
                 "point past the end of the data (8 bytes)", "rec.sigmf-meta"},
        BadSigmf{"header past the end", captures_with(R"({"core:sample_start": 0, "core:header_bytes": 8})"),
                 std::string(kGoodData, 8), "point past the end of the data", "rec.sigmf-meta"},
        BadSigmf{"header bytes later",
                 captures_with(R"({"core:sample_start": 0}, {"core:sample_start": 1, "core:header_bytes": 4})"),
                 std::string(kGoodData, 8) + std::string(kGoodData, 8), "capture segment 1 has core:header_bytes",
                 "rec.sigmf-meta"},
        BadSigmf{"segment not an object", captures_with("5"), std::string(kGoodData, 8),
                 "capture segment 0 is not an object", "rec.sigmf-meta"},
        BadSigmf{"captures not an array",
                 R"({"global": {"core:datatype": "cf32_le", "core:version": "1.0.0", "core:sample_rate": 639375},
                     "captures": {"core:sample_start": 0}})",
                 std::string(kGoodData, 8), "captures must be an array", "rec.sigmf-meta"},
        BadSigmf{"frequency as text", captures_with(R"({"core:sample_start": 0, "core:frequency": "100.3 MHz"})"),
                 std::string(kGoodData, 8), "core:frequency must be a number of Hz, not \"100.3 MHz\"",
                 "rec.sigmf-meta"},
        // A rate soxr would spend hours designing a filter for.
        BadSigmf{"rate beyond the maximum", meta_with(std::string(kTypeAndVersion) + R"(, "core:sample_rate": 1e308)"),
                 std::string(kGoodData, 8), "above the 100000000 Hz maximum fmana reads", "rec.sigmf-meta"}),
    [](const ::testing::TestParamInfo<BadSigmf>& case_info) {
        // GoogleTest accepts only letters, digits and underscores in the name of a case, so
        // "big-endian" becomes "big_endian". Names must still differ after this replacement, or
        // the suite cannot be registered.
        std::string name = case_info.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for a negative char other than EOF.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

using BadRaw = TempDirTest;

// Raw files have no header, so the rate comes from the caller and the length is the one thing the
// file itself can get wrong.
TEST_F(BadRaw, RatesAndLengthsAreChecked) {
    // One valid ci16 sample, I = 1 and Q = 2. The length 4 is given because the text contains zero
    // bytes.
    write_text("ok.cs16", std::string("\x01\x00\x02\x00", 4));
    write_text("three.cs16", "abc");
    write_text("six.cs16", "abcdef");
    write_text("three.cu8", "abc");
    // Turns a read into its error text. When nothing is thrown it gives "no error", which contains
    // none of the texts searched for below, so a read that succeeds fails the check.
    const auto message = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const CaptureError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // NaN is in the list because it compares false with everything, so a test for rate <= 0 alone
    // would let it pass; HUGE_VAL is infinity, which is positive. The file is valid, so only the
    // rate can be refused.
    for (double rate : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        const std::string m = message([&] { (void)read_raw(path("ok.cs16"), SampleType::ci16, rate); });
        EXPECT_NE(m.find("ok.cs16: sample rate"), std::string::npos) << m;
    }
    // A ci16 value takes 2 bytes: 3 bytes stop in the middle of a value.
    EXPECT_NE(message([&] { (void)read_raw(path("three.cs16"), SampleType::ci16, 1e6); }).find("truncated"),
              std::string::npos);
    EXPECT_NE(message([&] { (void)read_raw(path("six.cs16"), SampleType::ci16, 1e6); }).find("odd length"),
              std::string::npos);
    // A cu8 value is a single byte, so a file cannot end inside one; 3 bytes are an odd count of
    // values.
    EXPECT_NE(message([&] { (void)read_raw(path("three.cu8"), SampleType::cu8, 1e6); }).find("odd length"),
              std::string::npos);
    EXPECT_NE(message([&] { (void)read_raw(path("missing.cu8"), SampleType::cu8, 1e6); }).find("cannot open"),
              std::string::npos);
}

using FailedWrite = TempDirTest;

// All the refused writes share one directory, and the entries are counted after them, so a file
// left by any of these calls shows up in the count.
TEST_F(FailedWrite, LeavesNothingBehind) {
    IqCapture bad_rate;
    bad_rate.samples = {{0.5, 0.5}};
    IqCapture bad_sample;
    bad_sample.rate_hz = 1e6;
    // The NaN is in the second sample, after one that could already have been written.
    bad_sample.samples = {{0.5, 0.5}, {std::nan(""), 0.0}};
    IqCapture fractional_rate;
    // A WAV header holds the rate as a whole number, so 1000.5 Hz cannot be stored and must be
    // refused rather than rounded.
    fractional_rate.rate_hz = 1000.5;
    fractional_rate.samples = {{0.5, 0.5}};
    for (double rate : {0.0, -1.0, std::nan("")}) {
        bad_rate.rate_hz = rate;
        EXPECT_THROW(write_sigmf(path("a"), bad_rate, SampleType::cf32), CaptureError);
        EXPECT_THROW(write_iq_wav(path("a.wav"), bad_rate, WavSampleType::float32), CaptureError);
    }
    EXPECT_THROW(write_sigmf(path("a"), bad_sample, SampleType::ci16), CaptureError);
    EXPECT_THROW(write_raw(path("a.cf32"), bad_sample, SampleType::cf32), CaptureError);
    EXPECT_THROW(write_iq_wav(path("a.wav"), bad_sample, WavSampleType::pcm16), CaptureError);
    EXPECT_THROW(write_iq_wav(path("a.wav"), fractional_rate, WavSampleType::pcm16), CaptureError);
    AudioData three_channels{48000.0, {{0.1}, {0.2}, {0.3}}};
    EXPECT_THROW(write_audio_wav(path("b.wav"), three_channels, WavSampleType::float32), CaptureError);
    // Two samples in one channel and one in the other: a WAV file stores complete frames, so the
    // channels must be equally long.
    AudioData unequal{48000.0, {{0.1, 0.2}, {0.3}}};
    EXPECT_THROW(write_audio_wav(path("b.wav"), unequal, WavSampleType::float32), CaptureError);
    EXPECT_EQ(file_count(), 0U);
    // Good samples into a directory that does not exist: the creation fails.
    IqCapture good;
    good.rate_hz = 1e6;
    good.samples = {{0.5, 0.5}};
    EXPECT_THROW(write_raw(path("no/such/dir/x.cf32"), good, SampleType::cf32), CaptureError);
    EXPECT_THROW(write_sigmf(path("no/such/dir/x"), good, SampleType::cf32), CaptureError);
    EXPECT_THROW(write_iq_wav(path("no/such/dir/x.wav"), good, WavSampleType::pcm16), CaptureError);
    EXPECT_EQ(file_count(), 0U);
}

// The largest 32-bit float is about 3.4e38. The bad value sits in the Q part for the captures and
// in the only channel for the audio, both times at index 1.
TEST_F(FailedWrite, FloatFormatsRefuseValuesBeyondFloatRange) {
    // 1e39 is finite as a double but has no 32-bit float value: refused
    // rather than stored as infinity.
    IqCapture huge;
    huge.rate_hz = 1e6;
    huge.samples = {{0.5, 0.5}, {0.0, -1e39}};
    const AudioData huge_audio{48000.0, {{0.5, 1e39}}};
    const std::function<void()> writers[] = {
        [&] { write_raw(path("a.cf32"), huge, SampleType::cf32); },
        [&] { write_sigmf(path("a"), huge, SampleType::cf32); },
        [&] { write_iq_wav(path("a.wav"), huge, WavSampleType::float32); },
        [&] { write_audio_wav(path("b.wav"), huge_audio, WavSampleType::float32); },
    };
    for (const auto& write : writers) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const CaptureError& e) {
            // The index counts samples from 0, not single values: the -1e39 is the fourth number
            // of the capture but belongs to sample 1.
            EXPECT_NE(std::string(e.what()).find("sample 1 is beyond the range of 32-bit float"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(file_count(), 0U);
    // This write succeeds and creates a file, so it has to come after the count above. Only -1e39
    // is out of range, hence one clipped value.
    EXPECT_EQ(write_raw(path("a.cs16"), huge, SampleType::ci16).clipped, 1U) << "integer formats clip it";
}

// The samples and rates are good here, so the failure can come only from the name that is taken.
TEST_F(FailedWrite, TargetThatIsADirectoryWritesNothing) {
    // The meta file's name is taken by a directory: the data file must not
    // appear either, and no temporary file stays.
    IqCapture good;
    good.rate_hz = 1e6;
    good.samples = {{0.25, -0.25}};
    std::filesystem::create_directory(path("a.sigmf-meta"));
    std::filesystem::create_directory(path("b.cf32"));
    std::filesystem::create_directory(path("c.wav"));
    EXPECT_THROW(write_sigmf(path("a"), good, SampleType::cf32), CaptureError);
    EXPECT_THROW(write_raw(path("b.cf32"), good, SampleType::cf32), CaptureError);
    EXPECT_THROW(write_iq_wav(path("c.wav"), good, WavSampleType::float32), CaptureError);
    // A recording is a pair of files: if the data file appeared without its meta file, half a
    // recording would be left.
    EXPECT_FALSE(std::filesystem::exists(path("a.sigmf-data")));
    // The count includes directories, so the three made above are expected and a fourth entry
    // would be a leftover.
    EXPECT_EQ(file_count(), 3U) << "only the three directories";
}

// A write that fails on an infinite sample must leave the earlier recording readable under the
// same name.
TEST_F(FailedWrite, KeepsTheExistingFile) {
    IqCapture good;
    good.rate_hz = 1e6;
    good.samples = {{0.25, -0.25}};
    write_sigmf(path("a"), good, SampleType::cf32);
    write_iq_wav(path("a.wav"), good, WavSampleType::float32);
    IqCapture bad = good;
    bad.samples.push_back({std::numeric_limits<double>::infinity(), 0.0});
    EXPECT_THROW(write_sigmf(path("a"), bad, SampleType::cf32), CaptureError);
    EXPECT_THROW(write_iq_wav(path("a.wav"), bad, WavSampleType::float32), CaptureError);
    // The samples can be compared exactly because 0.25 and -0.25 have exact 32-bit float values.
    EXPECT_EQ(read_sigmf(path("a")).samples, good.samples);
    // The refused capture had two samples, so a size of 1 shows that the old file is still there.
    EXPECT_EQ(read_iq_wav(path("a.wav")).samples.size(), 1U);
    // The meta file, the data file and the WAV file; a temporary file left by a failed write would
    // make it more.
    EXPECT_EQ(file_count(), 3U);
}

using BadWav = TempDirTest;

// The mono file is valid audio and is refused only as I/Q, whereas the garbage begins with the
// RIFF mark but has no usable header, so both WAV readers must refuse it.
TEST_F(BadWav, WrongChannelsAndGarbage) {
    write_audio_wav(path("mono.wav"), AudioData{48000.0, {{0.1, 0.2}}}, WavSampleType::float32);
    write_text("garbage.wav", "RIFF not really a wave file");
    EXPECT_THROW((void)read_iq_wav(path("mono.wav")), CaptureError);
    EXPECT_THROW((void)read_iq_wav(path("garbage.wav")), CaptureError);
    EXPECT_THROW((void)read_audio_wav(path("garbage.wav")), CaptureError);
    EXPECT_THROW((void)read_audio_wav(path("missing.wav")), CaptureError);
    // Reads the file again for its message. No failure is needed here for a missing exception,
    // since the first check on mono.wav reports that.
    try {
        (void)read_iq_wav(path("mono.wav"));
    } catch (const CaptureError& e) {
        EXPECT_NE(std::string(e.what()).find("mono.wav: an I/Q WAV file needs 2 channels"), std::string::npos)
            << e.what();
    }
}

TEST_F(BadWav, TruncatedFileIsNotReadAsAShorterOne) {
    // The header announces the length of the samples; a file cut short (in
    // the middle of a frame, or by half) is an error, not a shorter capture.
    IqCapture capture;
    capture.rate_hz = 639375.0;
    capture.samples.assign(1000, {0.5, -0.5});
    write_iq_wav(path("whole.wav"), capture, WavSampleType::float32);
    write_audio_wav(path("audio.wav"), AudioData{48000.0, {std::vector<double>(1000, 0.25)}}, WavSampleType::pcm16);
    const std::uintmax_t whole = std::filesystem::file_size(path("whole.wav"));
    std::filesystem::copy_file(path("whole.wav"), path("cut3.wav"));
    // A frame of two floats is 8 bytes, so taking off 3 bytes ends the file inside a frame.
    std::filesystem::resize_file(path("cut3.wav"), whole - 3);
    std::filesystem::copy_file(path("whole.wav"), path("half.wav"));
    std::filesystem::resize_file(path("half.wav"), whole / 2);
    // 100 bytes are 50 whole frames of 16-bit mono, so the length alone does not look odd; the
    // shortage shows against the length in the header.
    std::filesystem::resize_file(path("audio.wav"), std::filesystem::file_size(path("audio.wav")) - 100);
    // The uncut file reads in full, so the refusals below are due to the cuts.
    EXPECT_EQ(read_iq_wav(path("whole.wav")).samples.size(), 1000U);
    // The streamed reader (whole recordings) refuses what the whole one does.
    const std::function<void()> readers[] = {
        [&] { (void)read_iq_wav(path("cut3.wav")); },          [&] { (void)read_iq_wav(path("half.wav")); },
        [&] { (void)read_audio_wav(path("audio.wav")); },      [&] { const CaptureStream stream(path("cut3.wav")); },
        [&] { const CaptureStream stream(path("half.wav")); },
    };
    // The streamed cases only construct the stream and read nothing: the shortage must be found on
    // opening, before a caller has used any samples.
    for (const auto& read : readers) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find(".wav: truncated"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace fmana::io
