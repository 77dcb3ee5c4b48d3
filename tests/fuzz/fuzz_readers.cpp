// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the capture readers (FMANA_FUZZ_READER picks one:
// sigmf, raw or wav). A reader may refuse a file only with CaptureError; any
// other exception, a crash or a sanitizer report is a finding. The reads are
// limited to a few thousand samples, so a file that announces a huge length
// must be refused or read in part, never allocated whole.
#include "fuzz_files.hpp"

#include <fmana/capture.hpp>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#ifndef FMANA_FUZZ_READER
#error "FMANA_FUZZ_READER must name the reader to fuzz: sigmf, raw or wav"
#endif

namespace {

using fmana::io::CaptureError;
using fmana::io::IqCapture;
using fmana::io::ReadLimit;

constexpr std::string_view kReader = FMANA_FUZZ_READER;
static_assert(kReader == "sigmf" || kReader == "raw" || kReader == "wav",
              "FMANA_FUZZ_READER must be sigmf, raw or wav");

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "reader %s: %s\n", FMANA_FUZZ_READER, what.c_str());
    std::abort();
}

void check(const IqCapture& capture, const ReadLimit& limit) {
    if (capture.samples.size() > limit.max_samples) {
        fail("read more samples than the limit");
    }
    if (capture.available_samples && *capture.available_samples < capture.samples.size()) {
        fail("fewer samples available than were read");
    }
    if (!(capture.rate_hz > 0.0)) {
        fail("a capture without a positive rate");
    }
    if (capture.rate_hz > fmana::io::kMaxSampleRate_hz) {
        fail("a capture above the highest rate the readers take");
    }
}

void read(FuzzedDataProvider& data) {
    ReadLimit limit;
    limit.max_samples = data.ConsumeIntegralInRange<std::size_t>(0, 4096);
    limit.first_samples_only = data.ConsumeBool();
    if constexpr (kReader == "sigmf") {
        // The meta file's text first (its length from the input), the data after.
        const auto meta_bytes = data.ConsumeIntegralInRange<std::size_t>(0, 4096);
        const std::vector<std::uint8_t> meta = data.ConsumeBytes<std::uint8_t>(meta_bytes);
        const std::vector<std::uint8_t> samples = data.ConsumeRemainingBytes<std::uint8_t>();
        (void)fmana::fuzz::scratch_file("rec.sigmf-data", samples);
        check(fmana::io::read_sigmf(fmana::fuzz::scratch_file("rec.sigmf-meta", meta), limit), limit);
    } else if constexpr (kReader == "raw") {
        const auto type = static_cast<fmana::io::SampleType>(data.ConsumeIntegralInRange<int>(0, 2));
        const double rate_hz = data.ConsumeBool() ? 639375.0 : data.ConsumeFloatingPoint<double>();
        const std::vector<std::uint8_t> samples = data.ConsumeRemainingBytes<std::uint8_t>();
        check(fmana::io::read_raw(fmana::fuzz::scratch_file("rec.raw", samples), type, rate_hz, limit), limit);
    } else if constexpr (kReader == "wav") {
        const bool audio = data.ConsumeBool();
        const std::vector<std::uint8_t> file = data.ConsumeRemainingBytes<std::uint8_t>();
        const std::filesystem::path path = fmana::fuzz::scratch_file("rec.wav", file);
        if (audio) {
            const fmana::io::AudioData read = fmana::io::read_audio_wav(path, limit);
            if (read.channels.empty() || read.channels.size() > 2 || read.channels[0].size() > limit.max_samples) {
                fail("audio of a channel count or length the reader promises not to give");
            }
        } else {
            check(fmana::io::read_iq_wav(path, limit), limit);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    try {
        read(data);
    } catch (const CaptureError&) {
        // A refusal with a message is what a bad file should get.
    } catch (const std::exception& e) {
        fail(std::string("threw something other than CaptureError: ") + e.what());
    }
    return 0;
}
