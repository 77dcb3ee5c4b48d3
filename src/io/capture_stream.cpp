// SPDX-License-Identifier: Apache-2.0
// Captures read piece by piece: the bytes of SigMF and raw files decoded as
// they come, WAV frames through libsndfile a chunk at a time.
#include <fmana/number_text.hpp>
#include "detect.hpp"
#include "file_access.hpp"
#include "samples.hpp"
#include "sigmf_layout.hpp"
#include "wav_checks.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fmana::io {
namespace {

// Bytes (or WAV values) read at once.
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

// Lets unique_ptr close the libsndfile handle, also when a check in open_wav throws after the file
// was opened.
struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};

}  // namespace

// State behind the stream. Either input or wav is set, depending on the format, and read_checked
// picks the decoder by testing wav. Both decoders deliver complex doubles, so read() and peek()
// need not know the format.
struct CaptureStream::Impl {
    std::filesystem::path path;  // as the caller named the capture
    std::filesystem::path file;  // the samples' file
    CaptureInfo info;
    // Index of the next sample read() will give. Samples held by peek() are not counted yet, so
    // the file itself is ahead by held.size() - held_start.
    std::uint64_t position = 0;
    // Samples peek() read ahead, from held_start on: read() gives them first.
    std::vector<std::complex<double>> held;
    // Samples before this index have been given out already; they stay in the vector until a
    // peek() needs more room.
    std::size_t held_start = 0;
    // SigMF and raw files.
    std::optional<detail::InputFile> input;
    SampleType type = SampleType::cf32;
    std::vector<std::uint8_t> bytes;
    // These bytes lie at the front of the buffer, and between reads they are fewer than one
    // sample.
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
        // Without a known size the length checks are skipped and info.samples is not set here.
        if (const std::optional<std::uint64_t> size = input->size()) {
            // Has to precede the subtractions below: the values are unsigned, and a larger offset
            // would wrap to a huge length.
            if (offset_bytes > *size) {
                throw CaptureError(data, "the samples would start at byte " + std::to_string(offset_bytes) +
                                             ", past the end of the file (" + std::to_string(*size) + " bytes)");
            }
            detail::check_length(data, *size - offset_bytes, type);
            info.samples = (*size - offset_bytes) / sample_bytes(type);
        }
        // An input read from its start is not asked to seek, which a pipe could not do.
        if (offset_bytes > 0) {
            input->seek(offset_bytes);
        }
        bytes.resize(kChunkBytes);
    }

    void open_wav() {
        file = path;
        detail::check_readable(path);
        // Zeroed because libsndfile expects the format field to be 0 when it opens a file for
        // reading.
        SF_INFO sf{};
        wav.reset(sf_open(path.c_str(), SFM_READ, &sf));
        if (!wav) {
            // With no handle to ask, a null argument fetches the error of the failed open.
            throw CaptureError(path, std::string("cannot read as WAV: ") + sf_strerror(nullptr));
        }
        detail::check_wav_not_truncated(path);
        if (sf.channels != 2) {
            throw CaptureError(path, "an I/Q WAV file needs 2 channels, this one has " + std::to_string(sf.channels));
        }
        detail::check_wav_header(path, sf.samplerate, sf.frames);
        info.rate_hz = sf.samplerate;
        info.samples = static_cast<std::uint64_t>(sf.frames);
        // Only 16-bit PCM is read as shorts; for other encodings libsndfile converts to double.
        wav_pcm16 = (sf.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        info.format = wav_pcm16 ? "WAV pcm16" : "WAV float";
        if (wav_pcm16) {
            // The chunk is measured in bytes: 262144 bytes hold 131072 shorts, or 65536 I/Q
            // frames; as doubles they hold 16384 frames.
            shorts.resize(kChunkBytes / sizeof(short));
        } else {
            doubles.resize(kChunkBytes / sizeof(double));
        }
    }

    // Reads until at least one whole sample is there or the input ends (a
    // pipe may deliver less than a sample at a time).
    std::size_t read_bytes(std::span<std::complex<double>> out) {
        // A count of 0 alone does not mean the end, only got == 0 does. With 8-byte samples, a
        // pipe that delivers 3 bytes and then 5 gives count 0 in the first round and 1 in the
        // second.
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
        // Leaves room for the bytes carried over, so that no more samples are decoded than out can
        // take: 10 samples of 8 bytes with 3 pending ask for 77 bytes. Since pending is less than
        // one sample, out must have at least one place or the subtraction would wrap.
        const std::size_t want = std::min(out.size() * pair, bytes.size()) - pending;
        got = input->read(std::span(bytes).subspan(pending, want));
        const std::size_t available = pending + got;
        const std::size_t count = available / pair;
        detail::decode_samples(std::span(bytes).first(count * pair), type, out.first(count));
        pending = available - count * pair;
        // Moves the split sample to the front, where the next read continues it. Of 19 bytes with
        // 8-byte samples, 2 samples are decoded and bytes 16 to 18 become bytes 0 to 2.
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(count * pair),
                  bytes.begin() + static_cast<std::ptrdiff_t>(available), bytes.begin());
        if (got == 0 && pending > 0) {
            // A device or pipe ended inside a sample.
            throw CaptureError(file, "truncated: the data ends inside a sample");
        }
        return count;
    }

    // Fills out from the file as far as it goes; first_index numbers out[0]
    // in the messages.
    std::size_t read_checked(std::span<std::complex<double>> out, std::uint64_t first_index) {
        std::size_t count = 0;
        // One read gives at most a chunk, and a pipe often less, so this goes on until out is full
        // or the input ends. A short count therefore means the end.
        while (count < out.size()) {
            const std::span<std::complex<double>> rest = out.subspan(count);
            const std::size_t got = wav ? read_wav(rest) : read_bytes(rest);
            if (got == 0) {
                break;
            }
            count += got;
        }
        for (std::size_t n = 0; n < count; ++n) {
            if (!std::isfinite(out[n].real()) || !std::isfinite(out[n].imag())) {
                throw CaptureError(file, "sample " + std::to_string(first_index + n) +
                                             " (counting from 0) is not a finite number (I " +
                                             number_text(out[n].real()) + ", Q " + number_text(out[n].imag()) +
                                             "); the analysis needs finite samples");
            }
        }
        return count;
    }

    std::size_t read_wav(std::span<std::complex<double>> out) {
        const std::size_t frames = std::min(out.size(), (wav_pcm16 ? shorts.size() : doubles.size()) / 2);
        const auto want = static_cast<sf_count_t>(frames);
        const sf_count_t got = wav_pcm16 ? sf_readf_short(wav.get(), shorts.data(), want)
                                         : sf_readf_double(wav.get(), doubles.data(), want);
        // A negative result is treated like the end of the file.
        const auto count = static_cast<std::size_t>(got > 0 ? got : 0);
        for (std::size_t n = 0; n < count; ++n) {
            // The shorts arrive unscaled and are divided by full scale here; the doubles are used
            // as libsndfile delivers them.
            out[n] = wav_pcm16 ? std::complex<double>(shorts[2 * n] / detail::kInt16FullScale,
                                                      shorts[2 * n + 1] / detail::kInt16FullScale)
                               : std::complex<double>(doubles[2 * n], doubles[2 * n + 1]);
        }
        return count;
    }
};

// Fills in the rate, centre frequency and format name, then opens the samples' file; the open
// functions add the sample count. Failures are thrown, so a constructed stream is ready to read.
CaptureStream::CaptureStream(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                             std::optional<double> raw_rate_hz)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    CaptureInfo& info = impl_->info;
    switch (detail::capture_format(path, raw_type, raw_rate_hz)) {
        case CaptureFormat::sigmf: {
            const detail::SigmfLayout layout = detail::sigmf_layout(path);
            info.rate_hz = layout.rate_hz;
            info.center_frequency_hz = layout.center_frequency_hz;
            info.format = "SigMF " + std::string(sigmf_datatype(layout.type));
            impl_->open_samples(layout.data, layout.type, layout.offset_bytes);
            return;
        }
        case CaptureFormat::wav:
            impl_->open_wav();
            // The header gives rate and length but the centre frequency is taken from the file
            // name.
            info.center_frequency_hz = hints_from_name(path).center_frequency_hz;
            return;
        case CaptureFormat::raw:
            break;
    }
    // Reached only for raw files, as the other two cases have returned. Their samples begin at
    // byte 0.
    const detail::RawFormat raw = detail::raw_format(path, raw_type, raw_rate_hz);
    info.rate_hz = raw.rate_hz;
    info.center_frequency_hz = raw.center_frequency_hz;
    info.format = "raw " + std::string(sigmf_datatype(raw.type));
    impl_->open_samples(path, raw.type, 0);
}

CaptureStream::~CaptureStream() = default;

const CaptureInfo& CaptureStream::info() const noexcept {
    return impl_->info;
}

const std::filesystem::path& CaptureStream::path() const noexcept {
    return impl_->path;
}

std::uint64_t CaptureStream::position() const noexcept {
    return impl_->position;
}

// Gives the samples held by peek() first and takes the rest from the file, so peeking changes
// neither the order nor the content of what is read. Fewer than out.size() samples means the input
// has ended.
std::size_t CaptureStream::read(std::span<std::complex<double>> out) {
    Impl& impl = *impl_;
    const std::size_t held = std::min(out.size(), impl.held.size() - impl.held_start);
    std::copy_n(impl.held.begin() + static_cast<std::ptrdiff_t>(impl.held_start), held, out.begin());
    impl.held_start += held;
    // The file continues behind the held samples, so the first one read here has index position +
    // held.
    const std::size_t count = held + impl.read_checked(out.subspan(held), impl.position + held);
    impl.position += count;
    return count;
}

// Copies the coming samples without moving position; a repeated call gives the same ones again.
std::size_t CaptureStream::peek(std::span<std::complex<double>> out) {
    Impl& impl = *impl_;
    std::vector<std::complex<double>>& held = impl.held;
    // Reads only what is missing. With 100 samples stored, 40 of them given out and 100 wanted,
    // the 40 are erased, 60 stay and 40 more are read, numbered from position + 60.
    if (held.size() - impl.held_start < out.size()) {
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(impl.held_start));
        impl.held_start = 0;
        const std::size_t before = held.size();
        held.resize(out.size());
        const std::size_t got = impl.read_checked(std::span(held).subspan(before), impl.position + before);
        // Cuts off the places the file could not fill, so that they are not given out as samples.
        held.resize(before + got);
    }
    const std::size_t count = std::min(out.size(), held.size() - impl.held_start);
    std::copy_n(held.begin() + static_cast<std::ptrdiff_t>(impl.held_start), count, out.begin());
    return count;
}

}  // namespace fmana::io
