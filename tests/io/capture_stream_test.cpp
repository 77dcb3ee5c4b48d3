// SPDX-License-Identifier: Apache-2.0
// Captures read piece by piece: the same samples as the whole readers give,
// whatever the piece size; rates and centre frequencies from SDR file names;
// bad samples and files refused with the file and the problem.
#include "support/temp_dir.hpp"

#include <fmana/capture.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace fmana::io {
namespace {

using test::TempDirTest;

// A whole number, so it survives the integer field of a WAV header and can be compared exactly
// after a round trip.
constexpr double kRate_hz = 639375.0;

// More samples than one read chunk of the stream holds (2^18 bytes), so
// pieces straddle chunk boundaries, and an odd count.
IqCapture long_capture() {
    // As cf32, 70001 samples of 8 bytes are 560008 bytes, which is two chunks of 262144 bytes and
    // part of a third.
    IqCapture capture;
    capture.rate_hz = kRate_hz;
    for (int n = 0; n < 70001; ++n) {
        capture.samples.push_back(std::polar(0.9, 0.37 * n));
    }
    return capture;
}

// Decides which writer makes the test file and whether the readers are given a rate.
enum class Kind { sigmf, raw, wav };

// One file format to test. The sigmf and raw cases use type, the wav cases use wav_type, and the
// field that does not apply is left as {}.
struct StreamCase {
    const char* name;
    Kind kind;
    SampleType type;
    WavSampleType wav_type;
    const char* format;  // as CaptureInfo names it
};

class StreamRead : public TempDirTest, public ::testing::WithParamInterface<StreamCase> {};

// Writes one recording, reads it whole as the reference, then streams it with several piece sizes
// and expects the same samples, the same description and a lasting end.
TEST_P(StreamRead, PiecesOfAnySizeGiveTheWholeReadersSamples) {
    const StreamCase& c = GetParam();
    const IqCapture original = long_capture();
    std::filesystem::path file;
    switch (c.kind) {
        case Kind::sigmf:
            // The writer takes the name without an extension and makes the pair of files; the
            // readers are then given the meta file.
            write_sigmf(path("rec"), original, c.type);
            file = path("rec.sigmf-meta");
            break;
        case Kind::raw:
            // The extension is how the readers learn the sample type, as neither gets it as an
            // argument. Files of type ci16 and ci8 are named cs16 and cs8.
            file = path(std::string("rec.") + (c.type == SampleType::cf32   ? "cf32"
                                               : c.type == SampleType::ci16 ? "cs16"
                                               : c.type == SampleType::ci8  ? "cs8"
                                                                            : "cu8"));
            write_raw(file, original, c.type);
            break;
        case Kind::wav:
            file = path("rec.wav");
            write_iq_wav(file, original, c.wav_type);
            break;
    }
    // Raw files do not state a rate, so it is passed in; for the others nullopt leaves the rate to
    // the file, which the check on info() then proves.
    const std::optional<double> rate = c.kind == Kind::raw ? std::optional<double>(kRate_hz) : std::nullopt;
    // The reference is what the whole reader gives, not the original, because storing samples as
    // integers or floats rounds them. Both readers decode the same bytes, so the results can be
    // compared exactly.
    const IqCapture whole = read_capture(file, {}, rate);
    // A cf32 chunk holds 32768 samples. That is not a multiple of 7, so a piece of 7 has to be put
    // together from two chunks, and a piece of 65536 spans more than one.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
        CaptureStream stream(file, {}, rate);
        EXPECT_EQ(stream.info().rate_hz, kRate_hz);
        // The count is known as soon as the stream is open, before anything is read.
        EXPECT_EQ(stream.info().samples, std::optional<std::uint64_t>(original.samples.size()));
        EXPECT_EQ(stream.info().format, c.format);
        std::vector<std::complex<double>> read;
        std::vector<std::complex<double>> buffer(piece);
        // Piece size 1 reads every sample on its own: enough of them to
        // cross a chunk boundary, not all, to keep the test quick.
        const std::size_t wanted = piece == 1 ? 40000 : original.samples.size();
        // A read may give less than the buffer holds: with pieces of 7 the last one has 1 sample
        // (70001 = 7 * 10000 + 1), with pieces of 65536 it has 4465.
        while (read.size() < wanted) {
            const std::size_t got = stream.read(buffer);
            // Zero means the end. Leaving the loop here keeps a stream that ends early from
            // running it forever; the size check below then reports the shortage.
            if (got == 0) {
                break;
            }
            // Only the first got elements are new; the rest of the buffer still holds samples of
            // the previous piece.
            read.insert(read.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        }
        ASSERT_EQ(read.size(), wanted) << c.name << ", pieces of " << piece;
        EXPECT_EQ(stream.position(), wanted);
        // Compares as many samples as were read, so the shorter run with pieces of 1 is checked
        // against the beginning of the recording.
        EXPECT_TRUE(std::equal(read.begin(), read.end(), whole.samples.begin())) << c.name << ", pieces of " << piece;
        // The run with pieces of 1 stopped at 40000 samples, so it is not at the end yet.
        if (piece != 1) {
            EXPECT_EQ(stream.read(buffer), 0U) << "the end stays the end";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamRead,
                         ::testing::Values(StreamCase{"sigmf cf32", Kind::sigmf, SampleType::cf32, {}, "SigMF cf32_le"},
                                           StreamCase{"sigmf ci16", Kind::sigmf, SampleType::ci16, {}, "SigMF ci16_le"},
                                           StreamCase{"sigmf ci8", Kind::sigmf, SampleType::ci8, {}, "SigMF ci8"},
                                           StreamCase{"sigmf cu8", Kind::sigmf, SampleType::cu8, {}, "SigMF cu8"},
                                           StreamCase{"raw cf32", Kind::raw, SampleType::cf32, {}, "raw cf32_le"},
                                           StreamCase{"raw cs16", Kind::raw, SampleType::ci16, {}, "raw ci16_le"},
                                           StreamCase{"raw cs8", Kind::raw, SampleType::ci8, {}, "raw ci8"},
                                           StreamCase{"raw cu8", Kind::raw, SampleType::cu8, {}, "raw cu8"},
                                           StreamCase{"wav float", Kind::wav, {}, WavSampleType::float32, "WAV float"},
                                           StreamCase{"wav pcm16", Kind::wav, {}, WavSampleType::pcm16, "WAV pcm16"}),
                         [](const ::testing::TestParamInfo<StreamCase>& case_info) {
                             // GoogleTest does not allow spaces in case names; "sigmf cf32"
                             // becomes "sigmf_cf32".
                             std::string name = case_info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The hints come from the text of the name alone: none of these files exists. A gqrx name gives
// frequency, rate and type, the two WAV patterns only the frequency. Each near miss departs from a
// pattern in one place, such as a date of four digits, an empty rate, a sign, an exponent, a
// missing Z or a year of two digits, and must give no hint at all, not even from the parts that
// fit.
TEST(NameHints, CommonSdrFileNames) {
    const struct {
        const char* name;
        std::optional<double> rate_hz;
        std::optional<double> frequency_hz;
        std::optional<SampleType> type;
    } cases[] = {
        {"gqrx_20240101_120000_100000000_2400000_fc.raw", 2400000.0, 100000000.0, SampleType::cf32},
        {"dir/gqrx_20231231_235959_98500000_1920000_fc.raw", 1920000.0, 98500000.0, SampleType::cf32},
        {"SDRSharp_20160101_121530Z_100300000Hz_IQ.wav", std::nullopt, 100300000.0, std::nullopt},
        {"baseband_100300000Hz_12-15-30_01-01-2024.wav", std::nullopt, 100300000.0, std::nullopt},
        // Near misses give nothing rather than a wrong guess.
        {"gqrx_20240101_120000_100000000_2400000_fc.wav", std::nullopt, std::nullopt, std::nullopt},
        {"gqrx_2024_120000_100000000_2400000_fc.raw", std::nullopt, std::nullopt, std::nullopt},
        {"capture.cu8", std::nullopt, std::nullopt, std::nullopt},
        {"gqrx_20240101_120000_100000000__fc.raw", std::nullopt, std::nullopt, std::nullopt},
        {"gqrx_20240101_120000_100000000_2400000_fc.raw.bak", std::nullopt, std::nullopt, std::nullopt},
        {"gqrx_20240101_120000_-100000000_2400000_fc.raw", std::nullopt, std::nullopt, std::nullopt},
        {"gqrx_20240101_120000_1e8_2400000_fc.raw", std::nullopt, std::nullopt, std::nullopt},
        {"SDRSharp_20160101_121530_100300000Hz_IQ.wav", std::nullopt, std::nullopt, std::nullopt},
        {"baseband_100300000Hz_12-15-30_01-01-24.wav", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const NameHints hints = hints_from_name(c.name);
        EXPECT_EQ(hints.rate_hz, c.rate_hz) << c.name;
        EXPECT_EQ(hints.center_frequency_hz, c.frequency_hz) << c.name;
        EXPECT_EQ(hints.type, c.type) << c.name;
    }
}

using StreamFile = TempDirTest;

// Peeking must not move the position, must be repeatable with a larger size, and must hand the
// same samples to the reads that follow.
TEST_F(StreamFile, PeekedSamplesAreReadAgain) {
    write_raw(path("a.cf32"), long_capture(), SampleType::cf32);
    // The reference is read back from the file, because the double samples of long_capture are
    // rounded when stored as 32-bit floats.
    const IqCapture original = read_raw(path("a.cf32"), SampleType::cf32, kRate_hz);
    CaptureStream stream(path("a.cf32"), {}, kRate_hz);
    // 40000 samples of 8 bytes are 320000 bytes, so the larger peek needs more than one chunk.
    std::vector<std::complex<double>> buffer(40000);
    // Twice, the second time asking for more than the first kept.
    ASSERT_EQ(stream.peek(std::span(buffer).first(1000)), 1000U);
    // The second peek starts again at sample 0: it returns the 1000 samples already held and the
    // 39000 after them.
    ASSERT_EQ(stream.peek(buffer), 40000U);
    EXPECT_EQ(stream.position(), 0U) << "a peek takes nothing";
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), original.samples.begin()));
    std::vector<std::complex<double>> read;
    // 7001 does not divide 40000, so the sixth piece, samples 35005 to 42005, takes its first part
    // from the peeked samples and the rest from the file.
    std::vector<std::complex<double>> piece(7001);
    for (std::size_t got = stream.read(piece); got > 0; got = stream.read(piece)) {
        read.insert(read.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
    EXPECT_EQ(read, original.samples) << "the peeked samples first, then the rest, each once";
    EXPECT_EQ(stream.position(), original.samples.size());
    EXPECT_EQ(stream.peek(buffer), 0U) << "nothing left to peek at";
}

// Neither reader is given a rate or a type, so both must take them from the name, and the
// frequency too.
TEST_F(StreamFile, GqrxNameGivesTypeAndRateToBothReadersAtEveryRate) {
    // The rates of the exports were once refused by the whole reader alone.
    for (const double rate_hz : {639375.0, 1278750.0, 2400000.0}) {
        IqCapture capture = long_capture();
        capture.rate_hz = rate_hz;
        // The cast to long makes the rate plain digits; to_string of a double would add a decimal
        // part that is not in a gqrx name.
        const std::filesystem::path file =
            path("gqrx_20240101_120000_100300000_" + std::to_string(static_cast<long>(rate_hz)) + "_fc.raw");
        write_raw(file, capture, SampleType::cf32);
        // The limit stops the whole reader after the first 1000 samples, which is enough to check
        // what it took from the name.
        const IqCapture whole = read_capture(file, {}, {}, {1000, true});
        EXPECT_EQ(whole.rate_hz, rate_hz);
        EXPECT_EQ(whole.center_frequency_hz, std::optional<double>(100300000.0));
        EXPECT_EQ(whole.samples.size(), 1000U);
        const CaptureStream stream(file);
        EXPECT_EQ(stream.info().rate_hz, rate_hz);
        EXPECT_EQ(stream.info().center_frequency_hz, std::optional<double>(100300000.0));
    }
}

// The rate can come from the caller, a file name, SigMF metadata or a WAV header. Each source gets
// a case, and each case goes through both readers, so that no path skips the limit.
TEST_F(StreamFile, RatesAboveTheMaximumAreRefusedByEveryReader) {
    IqCapture capture = long_capture();
    write_raw(path("a.cf32"), capture, SampleType::cf32);
    // A 200-digit rate in a gqrx name is about 1e199 Hz.
    const std::string huge_gqrx = "gqrx_20240101_120000_100000000_" + std::string(200, '9') + "_fc.raw";
    write_raw(path(huge_gqrx), capture, SampleType::cf32);
    write_text("huge.sigmf-meta",
               R"({"global": {"core:datatype": "cf32_le", "core:version": "1.0.0", "core:sample_rate": 1e308}})");
    // The data file is present and valid, so the metadata's rate is the only reason to refuse this
    // recording.
    write_raw(path("huge.sigmf-data"), capture, SampleType::cf32);
    // A WAV header states the rate in 32 bits (byte 24 of the RIFF header):
    // 200 MHz written over a valid file's 639375.
    write_iq_wav(path("huge.wav"), capture, WavSampleType::pcm16);
    {
        // Opening for both reading and writing keeps the contents; output alone would empty the
        // file. The block closes the file, and so flushes the change, before a reader opens it.
        std::fstream file(path("huge.wav"), std::ios::in | std::ios::out | std::ios::binary);
        const std::uint32_t rate = 200000000;
        // Two channels of 2 bytes make 4 bytes a frame, so 200000000 Hz gives 800000000 bytes per
        // second, which still fits in 32 bits.
        const std::uint32_t byte_rate = rate * 4;
        // WAV numbers are little-endian; taking the bytes out by shifts gives that order on any
        // host.
        const unsigned char bytes[8] = {static_cast<unsigned char>(rate),
                                        static_cast<unsigned char>(rate >> 8),
                                        static_cast<unsigned char>(rate >> 16),
                                        static_cast<unsigned char>(rate >> 24),
                                        static_cast<unsigned char>(byte_rate),
                                        static_cast<unsigned char>(byte_rate >> 8),
                                        static_cast<unsigned char>(byte_rate >> 16),
                                        static_cast<unsigned char>(byte_rate >> 24)};
        // The rate is at bytes 24 to 27 and the byte rate at 28 to 31, so one write of 8 bytes
        // replaces both and they stay consistent.
        file.seekp(24);
        file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    const struct {
        std::string file;
        std::optional<double> rate_hz;
        const char* message;
    } cases[] = {
        {"a.cf32", 1e20, "a.cf32: sample rate 1e+20 Hz is above the 100000000 Hz maximum fmana reads"},
        {"a.cf32", 1e9, "a.cf32: sample rate 1000000000 Hz is above the 100000000 Hz maximum"},
        {"a.cf32", 100000000.5, "is above the 100000000 Hz maximum"},
        {huge_gqrx, std::nullopt, "Hz is above the 100000000 Hz maximum fmana reads"},
        {"huge.sigmf-meta", std::nullopt, "huge.sigmf-meta: sample rate 1e+308 Hz is above the 100000000 Hz maximum"},
        {"huge.wav", std::nullopt, "huge.wav: sample rate 200000000 Hz is above the 100000000 Hz maximum"},
    };
    for (const auto& c : cases) {
        // The same message is expected from both readers.
        for (const bool streamed : {false, true}) {
            try {
                if (streamed) {
                    const CaptureStream stream(path(c.file), {}, c.rate_hz);
                } else {
                    (void)read_capture(path(c.file), {}, c.rate_hz, {1000, true});
                }
                ADD_FAILURE() << c.file << (streamed ? " streamed" : " whole") << " was taken";
            } catch (const CaptureError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.file << ": " << e.what();
            }
        }
    }
    // The highest rate itself is taken.
    EXPECT_EQ(CaptureStream(path("a.cf32"), {}, kMaxSampleRate_hz).info().rate_hz, kMaxSampleRate_hz);
}

// The name supplies what a raw file lacks, but only as a fallback: a rate passed by the caller
// replaces the one in the name.
TEST_F(StreamFile, GqrxRecordingNeedsNoRate) {
    IqCapture capture = long_capture();
    capture.rate_hz = 2400000.0;
    const std::filesystem::path file = path("gqrx_20240101_120000_100000000_2400000_fc.raw");
    write_raw(file, capture, SampleType::cf32);
    CaptureStream stream(file);
    EXPECT_EQ(stream.info().rate_hz, 2400000.0);
    EXPECT_EQ(stream.info().center_frequency_hz, std::optional<double>(100000000.0));
    EXPECT_EQ(stream.info().format, "raw cf32_le");
    // The caller's rate comes first.
    EXPECT_EQ(CaptureStream(file, {}, 2000000.0).info().rate_hz, 2000000.0);
}

// The message must give the index in the whole recording. With pieces of 4096, sample 69000 is at
// index 3464 of the 17th piece (16 * 4096 = 65536), so an index counted within a piece would be
// noticed.
TEST_F(StreamFile, NonFiniteSampleIsNamedWhereverItIs) {
    IqCapture capture = long_capture();
    // A plain value is stored first and overwritten in the file afterwards, because the writers
    // refuse a sample that is not finite.
    capture.samples[69000] = {0.0, 0.0};
    write_raw(path("a.cf32"), capture, SampleType::cf32);
    // Put a NaN into the Q value of sample 69000, past the first pieces.
    {
        std::fstream file(path("a.cf32"), std::ios::in | std::ios::out | std::ios::binary);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        file.seekp(69000 * 8 + 4);
        file.write(reinterpret_cast<const char*>(&nan), sizeof nan);
    }
    CaptureStream stream(path("a.cf32"), {}, kRate_hz);
    std::vector<std::complex<double>> buffer(4096);
    try {
        // The body is empty because only the exception matters; the pieces before the bad sample
        // must be read without one.
        while (stream.read(buffer) > 0) {
        }
        FAIL() << "the NaN was not noticed";
    } catch (const CaptureError& e) {
        EXPECT_NE(std::string(e.what()).find("a.cf32: sample 69000 (counting from 0) is not a finite number"),
                  std::string::npos)
            << e.what();
    }
}

// The constructor alone must refuse these files, as no read follows it.
TEST_F(StreamFile, BadFilesAreRefusedWhenOpened) {
    write_text("odd.cs16", std::string(6, '\0'));    // one and a half samples
    // A valid file, used for the cases where the rate is missing or zero, so that only the rate
    // can be at fault.
    write_text("ok.cu8", std::string(200, '\x80'));  // 100 samples
    const struct {
        std::string file;
        std::optional<double> rate_hz;
        const char* message;
    } cases[] = {
        {"odd.cs16", kRate_hz, "odd length"},
        {"ok.cu8", std::nullopt, "raw file: the sample rate must be given"},
        {"ok.cu8", 0.0, "sample rate 0 is invalid"},
        {"missing.cf32", kRate_hz, "cannot open"},
        {"x.xyz", kRate_hz, "unknown capture format"},
    };
    // The file x.xyz does not exist either, yet the expected message is about its format: the
    // extension is judged before the file is opened.
    for (const auto& c : cases) {
        try {
            CaptureStream stream(path(c.file), {}, c.rate_hz);
            ADD_FAILURE() << c.file << " was taken";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.file << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace fmana::io
