// SPDX-License-Identifier: Apache-2.0
// What a reader loads: never more than its limit (refused with a message, or
// the first samples only), never an unexplained failure for a directory or a
// device, and SigMF's header bytes and sample start honoured.
#include "support/temp_dir.hpp"

#include <fmana/capture.hpp>

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace fmana::io {
namespace {

using test::TempDirTest;

// Raw files hold no rate, so read_raw is given this one; the SigMF and WAV writers take it from
// the capture.
constexpr double kRate_hz = 639375.0;

// Ten samples with distinct values, exact in every format: n/16 and -n/16
// are exact in float and on the 16-bit grid to within one step.
IqCapture ten_samples() {
    IqCapture capture;
    capture.rate_hz = kRate_hz;
    for (int n = 0; n < 10; ++n) {
        capture.samples.emplace_back(n / 16.0, -n / 16.0);
    }
    return capture;
}

// Returns the text of the CaptureError, or "no error", which then fails the caller's search with a
// readable message. Other exceptions pass through and fail the test.
std::string message_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const CaptureError& e) {
        return e.what();
    }
    return "no error";
}

using ReadLimits = TempDirTest;

// Puts one capture through the raw, SigMF and WAV readers with the same limits, so all three must
// agree on truncating, refusing and counting.
TEST_F(ReadLimits, LongerCaptureIsRefusedOrReadFromItsStart) {
    const IqCapture written = ten_samples();
    write_raw(path("a.cf32"), written, SampleType::cf32);
    write_sigmf(path("b"), written, SampleType::ci16);
    write_iq_wav(path("c.wav"), written, WavSampleType::float32);
    const std::function<IqCapture(ReadLimit)> readers[] = {
        [&](ReadLimit limit) { return read_raw(path("a.cf32"), SampleType::cf32, kRate_hz, limit); },
        [&](ReadLimit limit) { return read_sigmf(path("b"), limit); },
        [&](ReadLimit limit) { return read_iq_wav(path("c.wav"), limit); },
    };
    for (const auto& read : readers) {
        // With true the reader returns the first 4 of the 10 samples; with false, below, the same
        // limit makes it throw.
        const IqCapture first = read(ReadLimit{4, true});
        ASSERT_EQ(first.samples.size(), 4U);
        for (std::size_t n = 0; n < 4; ++n) {
            // ci16 rounds n/16 to the 16-bit grid: within half a step.
            EXPECT_NEAR(first.samples[n].real(), written.samples[n].real(), 0.5 / 32767.0) << n;
            EXPECT_NEAR(first.samples[n].imag(), written.samples[n].imag(), 0.5 / 32767.0) << n;
        }
        // Counts what the file holds, not what was loaded, so a caller can tell that 6 samples
        // were left unread.
        EXPECT_EQ(first.available_samples, 10U) << "the file holds more than was read";
        const std::string refused = message_of([&] { (void)read(ReadLimit{4, false}); });
        EXPECT_NE(refused.find("holds 10"), std::string::npos) << refused;
        EXPECT_NE(refused.find("more than the 4"), std::string::npos) << refused;
        // The limit is inclusive: 10 samples under a limit of 10 are not refused, even with
        // truncation off.
        EXPECT_EQ(read(ReadLimit{10, false}).samples.size(), 10U) << "exactly the limit is fine";
        EXPECT_EQ(read(ReadLimit{}).available_samples, 10U);
    }
}

// A device has no useful file size, so the reader has to stop by counting what it reads. Reading
// to the end first and cutting afterwards would never return.
TEST_F(ReadLimits, EndlessDeviceIsReadOnlyUpToTheLimit) {
    // /dev/zero never ends: as cu8 it is the sample (-1, -1) forever.
    std::filesystem::create_symlink("/dev/zero", path("zero.cu8"));
    // A cu8 sample is two bytes, so 2000 bytes are enough for the 1000 samples.
    const IqCapture first = read_raw(path("zero.cu8"), SampleType::cu8, kRate_hz, ReadLimit{1000, true});
    ASSERT_EQ(first.samples.size(), 1000U);
    EXPECT_EQ(first.samples.back(), std::complex<double>(-1.0, -1.0));
    EXPECT_FALSE(first.available_samples) << "a device's length is not known";
    const std::string refused = message_of([&] {
        (void)read_raw(path("zero.cu8"), SampleType::cu8, kRate_hz, ReadLimit{1000, false});
    });
    // Only the bound can be named here, since no total is known; a regular file's message also
    // says how many samples it holds.
    EXPECT_NE(refused.find("zero.cu8: holds more than 1000 samples"), std::string::npos) << refused;
    // A meta file that never ends is not a meta file.
    std::filesystem::create_symlink("/dev/zero", path("endless.sigmf-meta"));
    // No ReadLimit is passed, so the reader must have its own bound on the size of a meta file.
    const std::string meta = message_of([&] { (void)read_sigmf(path("endless.sigmf-meta")); });
    EXPECT_NE(meta.find("endless.sigmf-meta: the meta file is larger than"), std::string::npos) << meta;
}

// Opening a directory for reading can succeed on Linux and fail only at the first read, so each
// reader has to report it in its own words.
TEST_F(ReadLimits, DirectoryIsACaptureErrorNamingIt) {
    for (const char* name : {"d.cf32", "r.sigmf-meta", "s.sigmf-data", "w.wav", "audio.wav"}) {
        std::filesystem::create_directory(path(name));
    }
    // s.sigmf-data is the directory under test, so its meta file must be valid; otherwise the
    // error would come from the meta file and the data file would never be reached.
    write_text("s.sigmf-meta", R"({"global": {"core:datatype": "cf32_le", "core:version": "1.0.0",
                                             "core:sample_rate": 639375}})");
    // The SigMF cases pass only the base name, yet the message must name the exact file, with its
    // extension. The last case reaches d.cf32 through read_capture instead of read_raw.
    const struct {
        const char* file;
        std::function<void()> read;
    } cases[] = {
        {"d.cf32", [&] { (void)read_raw(path("d.cf32"), SampleType::cf32, kRate_hz); }},
        {"r.sigmf-meta", [&] { (void)read_sigmf(path("r")); }},
        {"s.sigmf-data", [&] { (void)read_sigmf(path("s")); }},
        {"w.wav", [&] { (void)read_iq_wav(path("w.wav")); }},
        {"audio.wav", [&] { (void)read_audio_wav(path("audio.wav")); }},
        {"d.cf32", [&] { (void)read_capture(path("d.cf32"), {}, kRate_hz); }},
    };
    for (const auto& c : cases) {
        // Anything but a CaptureError (std::ios_base::failure) fails the test.
        const std::string message = message_of(c.read);
        EXPECT_NE(message.find(std::string(c.file) + ": is a directory"), std::string::npos) << message;
    }
}

TEST_F(ReadLimits, SigmfHeaderBytesAndSampleStartAreHonoured) {
    // Four header bytes, then three cf32 samples; the capture segment starts
    // at the second sample.
    const std::string samples(
        "\x00\x00\x80\x3f\x00\x00\x00\x00"   // (1, 0)
        "\x00\x00\x00\x00\x00\x00\x80\x3f"   // (0, 1)
        "\x00\x00\x00\x3f\x00\x00\x00\xbf",  // (0.5, -0.5)
        24);
    // The reader skips 4 header bytes and one 8-byte sample, 12 of the 28 bytes, which leaves 16
    // bytes or two samples. The length of 24 given above is needed because the literal starts with
    // a zero byte, where a plain C string would end.
    write_text("rec.sigmf-data", "HDR!" + samples);
    write_text("rec.sigmf-meta",
               R"({"global": {"core:datatype": "cf32_le", "core:version": "1.0.0", "core:sample_rate": 639375,
                              "core:num_channels": 1},
                   "captures": [{"core:sample_start": 1, "core:header_bytes": 4, "core:frequency": 98.5e6},
                                {"core:sample_start": 2, "core:frequency": 98.6e6}]})");
    const IqCapture capture = read_sigmf(path("rec"));
    const std::vector<std::complex<double>> expected{{0.0, 1.0}, {0.5, -0.5}};
    // Exact comparison works because 0, 1 and 0.5 have exact float values.
    EXPECT_EQ(capture.samples, expected);
    // Counted from the sample start: 2, not the 3 samples stored.
    EXPECT_EQ(capture.available_samples, 2U);
    EXPECT_EQ(capture.center_frequency_hz, 98.5e6) << "the first segment's frequency";
}

// Formats that describe themselves refuse a type or rate from the caller instead of choosing
// between two statements.
TEST_F(ReadLimits, SigmfAndWavRefuseARawTypeOrRate) {
    write_sigmf(path("rec"), ten_samples(), SampleType::cf32);
    write_iq_wav(path("w.wav"), ten_samples(), WavSampleType::float32);
    EXPECT_NE(message_of([&] {
                  (void)read_capture(path("rec.sigmf-meta"), {}, 1e6);
              }).find("rec.sigmf-meta: a SigMF recording states its own sample rate"),
              std::string::npos);
    EXPECT_NE(message_of([&] {
                  (void)read_capture(path("rec.sigmf-meta"), SampleType::cu8);
              }).find("states its own sample type"),
              std::string::npos);
    // The rate passed equals the one in the file, so it is refused for being given at all, not for
    // disagreeing.
    EXPECT_NE(message_of([&] {
                  (void)read_capture(path("w.wav"), {}, kRate_hz);
              }).find("w.wav: a WAV file states its own sample rate"),
              std::string::npos);
    // The same recording loads once neither is given, so the refusals above came from the
    // arguments.
    EXPECT_EQ(read_capture(path("rec.sigmf-meta")).samples.size(), 10U);
}

}  // namespace
}  // namespace fmana::io
