// SPDX-License-Identifier: Apache-2.0
// Captures read piece by piece: the bytes of SigMF and raw files decoded as
// they come, WAV frames through libsndfile a chunk at a time.
#include "common/number_text.hpp"
#include "file_access.hpp"
#include "samples.hpp"
#include "sigmf_layout.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fmana::io {
namespace {

// Bytes (or WAV values) read at once.
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};

}  // namespace

struct CaptureStream::Impl {
    std::filesystem::path file;
    CaptureInfo info;
    std::uint64_t position = 0;
    // SigMF and raw files.
    std::optional<detail::InputFile> input;
    SampleType type = SampleType::cf32;
    std::vector<std::uint8_t> bytes;
    std::size_t pending = 0;  // bytes of a sample split by the previous read
    // WAV files.
    std::unique_ptr<SNDFILE, SndfileCloser> wav;
    bool wav_pcm16 = false;
    std::vector<short> shorts;
    std::vector<double> doubles;

    void open_samples(const std::filesystem::path& data, SampleType sample_type, std::uint64_t offset_bytes) {
        file = data;
        type = sample_type;
        input.emplace(data);
        if (const std::optional<std::uint64_t> size = input->size()) {
            if (offset_bytes > *size) {
                throw CaptureError(data, "the samples would start at byte " + std::to_string(offset_bytes) +
                                             ", past the end of the file (" + std::to_string(*size) + " bytes)");
            }
            detail::check_length(data, *size - offset_bytes, type);
            info.samples = (*size - offset_bytes) / sample_bytes(type);
        }
        if (offset_bytes > 0) {
            input->seek(offset_bytes);
        }
        bytes.resize(kChunkBytes);
    }

    void open_wav(const std::filesystem::path& path) {
        file = path;
        detail::check_readable(path);
        SF_INFO sf{};
        wav.reset(sf_open(path.c_str(), SFM_READ, &sf));
        if (!wav) {
            throw CaptureError(path, std::string("cannot read as WAV: ") + sf_strerror(nullptr));
        }
        if (sf.samplerate <= 0) {
            throw CaptureError(path, "sample rate must be positive");
        }
        if (sf.channels != 2) {
            throw CaptureError(path, "an I/Q WAV file has two channels, this one has " + std::to_string(sf.channels));
        }
        if (sf.frames <= 0) {
            throw CaptureError(path, "contains no samples");
        }
        info.rate_hz = sf.samplerate;
        info.samples = static_cast<std::uint64_t>(sf.frames);
        wav_pcm16 = (sf.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        info.format = wav_pcm16 ? "WAV pcm16" : "WAV float";
        if (wav_pcm16) {
            shorts.resize(kChunkBytes / sizeof(short));
        } else {
            doubles.resize(kChunkBytes / sizeof(double));
        }
    }

    // Reads until at least one whole sample is there or the input ends (a
    // pipe may deliver less than a sample at a time).
    std::size_t read_bytes(std::span<std::complex<double>> out) {
        std::size_t count = 0;
        while (count == 0) {
            std::size_t got = 0;
            count = read_some_bytes(out, got);
            if (got == 0) {
                break;
            }
        }
        return count;
    }

    std::size_t read_some_bytes(std::span<std::complex<double>> out, std::size_t& got) {
        const std::size_t pair = sample_bytes(type);
        const std::size_t want = std::min(out.size() * pair, bytes.size()) - pending;
        got = input->read(std::span(bytes).subspan(pending, want));
        const std::size_t available = pending + got;
        const std::size_t count = available / pair;
        detail::decode_samples(std::span(bytes).first(count * pair), type, out.first(count));
        pending = available - count * pair;
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(count * pair),
                  bytes.begin() + static_cast<std::ptrdiff_t>(available), bytes.begin());
        if (got == 0 && pending > 0) {
            // A device or pipe ended inside a sample.
            throw CaptureError(file, "truncated: the data ends inside a sample");
        }
        return count;
    }

    std::size_t read_wav(std::span<std::complex<double>> out) {
        const std::size_t frames = std::min(out.size(), (wav_pcm16 ? shorts.size() : doubles.size()) / 2);
        const auto want = static_cast<sf_count_t>(frames);
        const sf_count_t got = wav_pcm16 ? sf_readf_short(wav.get(), shorts.data(), want)
                                         : sf_readf_double(wav.get(), doubles.data(), want);
        const auto count = static_cast<std::size_t>(got > 0 ? got : 0);
        for (std::size_t n = 0; n < count; ++n) {
            out[n] = wav_pcm16 ? std::complex<double>(shorts[2 * n] / detail::kInt16FullScale,
                                                      shorts[2 * n + 1] / detail::kInt16FullScale)
                               : std::complex<double>(doubles[2 * n], doubles[2 * n + 1]);
        }
        return count;
    }
};

CaptureStream::CaptureStream(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                             std::optional<double> raw_rate_hz)
    : impl_(std::make_unique<Impl>()) {
    const CaptureFormat format = capture_format_from_path(path);
    const NameHints hints = hints_from_name(path);
    if (format != CaptureFormat::raw && (raw_type || raw_rate_hz)) {
        throw CaptureError(path, std::string(format == CaptureFormat::sigmf ? "a SigMF recording" : "a WAV file") +
                                     " states its own sample " + (raw_rate_hz ? "rate" : "type") +
                                     "; a sample type and rate are given for raw files only");
    }
    CaptureInfo& info = impl_->info;
    switch (format) {
        case CaptureFormat::sigmf: {
            const detail::SigmfLayout layout = detail::sigmf_layout(path);
            info.rate_hz = layout.rate_hz;
            info.center_frequency_hz = layout.center_frequency_hz;
            info.format = "SigMF " + std::string(sigmf_datatype(layout.type));
            impl_->open_samples(layout.data, layout.type, layout.offset_bytes);
            return;
        }
        case CaptureFormat::wav:
            impl_->open_wav(path);
            info.center_frequency_hz = hints.center_frequency_hz;
            return;
        case CaptureFormat::raw:
            break;
    }
    // The caller's type and rate come first, then the extension's type, then
    // what the SDR program put in the name.
    std::optional<SampleType> type = raw_type ? raw_type : sample_type_from_path(path);
    if (!type) {
        type = hints.type;
    }
    if (!type) {
        throw CaptureError(path, "raw file: the sample type (cf32, cs16, cs8 or cu8) must be given");
    }
    const std::optional<double> rate_hz = raw_rate_hz ? raw_rate_hz : hints.rate_hz;
    if (!rate_hz) {
        throw CaptureError(path, "raw file: the sample rate must be given");
    }
    detail::check_rate(path, *rate_hz);
    info.rate_hz = *rate_hz;
    info.center_frequency_hz = hints.center_frequency_hz;
    info.format = "raw " + std::string(sigmf_datatype(*type));
    impl_->open_samples(path, *type, 0);
}

CaptureStream::~CaptureStream() = default;

const CaptureInfo& CaptureStream::info() const noexcept {
    return impl_->info;
}

std::uint64_t CaptureStream::position() const noexcept {
    return impl_->position;
}

std::size_t CaptureStream::read(std::span<std::complex<double>> out) {
    Impl& impl = *impl_;
    std::size_t count = 0;
    while (count < out.size()) {
        const std::span<std::complex<double>> rest = out.subspan(count);
        const std::size_t got = impl.wav ? impl.read_wav(rest) : impl.read_bytes(rest);
        if (got == 0) {
            break;
        }
        count += got;
    }
    for (std::size_t n = 0; n < count; ++n) {
        if (!std::isfinite(out[n].real()) || !std::isfinite(out[n].imag())) {
            throw CaptureError(impl.file, "sample " + std::to_string(impl.position + n) +
                                              " (counting from 0) is not a finite number (I " +
                                              number_text(out[n].real()) + ", Q " + number_text(out[n].imag()) +
                                              "); the analysis needs finite samples");
        }
    }
    impl.position += count;
    return count;
}

}  // namespace fmana::io
