// SPDX-License-Identifier: Apache-2.0
// WAV files through libsndfile: I/Q as two channels, and mono/stereo audio.
// 16-bit samples are converted as in raw files (±1.0 ↔ ±32767, clipped beyond), so a
// round trip is exact to the quantisation step.
#include <fmana/number_text.hpp>
#include "file_access.hpp"
#include "samples.hpp"
#include "wav_checks.hpp"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>

namespace fmana::io {
namespace {

// Moves samples between memory and WAV files; both writers end in write_frames and both readers
// start from read_frames, which work on one interleaved vector of doubles. The I/Q and audio
// functions around them arrange the channels and say which channel counts are accepted. A write
// goes to a name reserved from a PendingFiles: the overloads without that parameter make their own
// and commit it afterwards, the others leave the commit to the caller. A read checks truncation,
// channel count, rate and length before it loads frames in chunks.
struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// check_rate runs first, so NaN and infinity never reach floor or the cast. The INT_MAX bound
// keeps the cast in range: 48000.0 passes, 44100.5 throws.
int whole_rate(const std::filesystem::path& file, double rate_hz) {
    detail::check_rate(file, rate_hz);
    if (rate_hz != std::floor(rate_hz) || rate_hz > INT_MAX) {
        throw CaptureError(file, "WAV needs a whole number of Hz as rate, not " + number_text(rate_hz));
    }
    return static_cast<int>(rate_hz);
}

// Writes interleaved frames of channels values each.
WriteReport write_frames(PendingFiles& files, const std::filesystem::path& file, std::span<const double> interleaved,
                         int channels, double rate_hz, WavSampleType type) {
    // The rate and all values are checked before a file name is reserved, so bad input throws
    // before anything is opened for writing.
    const int rate = whole_rate(file, rate_hz);
    WriteReport report;
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        // Dividing by channels turns a value's position into its frame number: stereo value 7
        // belongs to frame 3. The float range is demanded for float32 only, since 16-bit output
        // clips large values instead.
        detail::check_sample(file, i / static_cast<std::size_t>(channels), {interleaved[i]},
                             type == WavSampleType::float32);
    }
    // libsndfile writes to the temporary path, while error messages keep naming file, the path the
    // caller knows.
    const std::filesystem::path temporary = files.reserve(file);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (type == WavSampleType::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SndfileHandle handle(sf_open(temporary.c_str(), SFM_WRITE, &info));
    if (!handle) {
        // No handle exists after a failed open, so the error text is asked for with a null one.
        throw CaptureError(file, std::string("cannot create: ") + sf_strerror(nullptr));
    }
    sf_count_t written = 0;
    if (type == WavSampleType::float32) {
        // This narrowing to float relies on check_sample having held each value to the float
        // range.
        std::vector<float> values(interleaved.begin(), interleaved.end());
        written = sf_write_float(handle.get(), values.data(), static_cast<sf_count_t>(values.size()));
    } else {
        std::vector<short> values(interleaved.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Rounds and clips, counting clipped values in report: 0.25 becomes 8192 (from
            // 8191.75), 1.5 becomes 32767 and is counted.
            values[i] = detail::int16_from_value(interleaved[i], report);
        }
        written = sf_write_short(handle.get(), values.data(), static_cast<sf_count_t>(values.size()));
    }
    // sf_write_float and sf_write_short count single values, not frames, so the result is compared
    // with the whole interleaved size.
    if (written != static_cast<sf_count_t>(interleaved.size())) {
        throw CaptureError(file, std::string("write error: ") + sf_strerror(handle.get()));
    }
    // Closed by hand because the deleter would drop the result, and closing can still fail while
    // finishing the file. release() empties the handle first, so it is not closed twice; after
    // that only the null handle may be asked for the error.
    if (sf_close(handle.release()) != 0) {
        throw CaptureError(file, std::string("write error on close: ") + sf_strerror(nullptr));
    }
    report.samples = interleaved.size() / static_cast<std::size_t>(channels);
    return report;
}

// Frames as loaded: interleaved holds whole frames, so its size is a multiple of channels. It
// holds fewer than available when the limit cut the read short.
struct Frames {
    double rate_hz = 0;
    int channels = 0;
    std::vector<double> interleaved;
    std::uint64_t available = 0;  // frames in the file
};

// Frames read at once.
constexpr sf_count_t kChunkFrames = 65536;

// Reads the frames of a file of channel_counts channels, as limit allows.
Frames read_frames(const std::filesystem::path& file, ReadLimit limit, std::initializer_list<int> channel_counts,
                   const char* needs) {
    detail::check_readable(file);
    SF_INFO info{};
    SndfileHandle handle(sf_open(file.c_str(), SFM_READ, &info));
    if (!handle) {
        throw CaptureError(file, std::string("cannot read as WAV: ") + sf_strerror(nullptr));
    }
    // Done on the file's own bytes, because libsndfile may fit its frame count to what is there
    // and so hide a cut.
    detail::check_wav_not_truncated(file);
    if (std::find(channel_counts.begin(), channel_counts.end(), info.channels) == channel_counts.end()) {
        throw CaptureError(file, std::string(needs) + ", this one has " + std::to_string(info.channels));
    }
    detail::check_wav_header(file, info.samplerate, info.frames);
    // check_wav_header has refused counts of zero or below, so this cast cannot wrap.
    const auto frame_count = static_cast<std::uint64_t>(info.frames);
    // With 5000 frames and max_samples 1000, a first_samples_only limit loads 1000 and still
    // reports 5000 available; otherwise the read is refused.
    if (frame_count > limit.max_samples && !limit.first_samples_only) {
        throw CaptureError(file, "holds " + std::to_string(frame_count) + " frames, more than the " +
                                     std::to_string(limit.max_samples) + " a read loads at once");
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(frame_count, limit.max_samples);
    Frames frames;
    frames.rate_hz = info.samplerate;
    frames.channels = info.channels;
    frames.available = frame_count;
    const auto channels = static_cast<std::size_t>(info.channels);
    // In chunks: a header that announces more frames than the file holds
    // costs no memory for the frames that are not there.
    const bool pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    // Only the buffer for the chosen sample format gets memory; the other stays empty.
    std::vector<short> shorts(pcm16 ? static_cast<std::size_t>(kChunkFrames) * channels : 0);
    std::vector<double> doubles(pcm16 ? 0 : static_cast<std::size_t>(kChunkFrames) * channels);
    std::uint64_t done = 0;
    while (done < wanted) {
        // The last chunk is cut to what remains: 100000 frames are read as 65536 and then 34464.
        const auto want = static_cast<sf_count_t>(std::min<std::uint64_t>(wanted - done, kChunkFrames));
        const sf_count_t got = pcm16 ? sf_readf_short(handle.get(), shorts.data(), want)
                                     : sf_readf_double(handle.get(), doubles.data(), want);
        const auto values = static_cast<std::size_t>(got > 0 ? got : 0) * channels;
        for (std::size_t i = 0; i < values; ++i) {
            // 16-bit values are read raw and divided by 32767 to mirror the writer; libsndfile's
            // own scaling to double would divide by 32768.
            frames.interleaved.push_back(pcm16 ? shorts[i] / detail::kInt16FullScale : doubles[i]);
        }
        done += static_cast<std::uint64_t>(got > 0 ? got : 0);
        // A short or failed read ends the loop, which could otherwise spin without progress. The
        // check below then throws, so a partial result is not returned.
        if (got < want) {
            break;
        }
    }
    if (done < wanted) {
        throw CaptureError(file, "truncated: " + std::to_string(done * channels) + " of " +
                                     std::to_string(wanted * channels) + " values could be read");
    }
    return frames;
}

}  // namespace

// A RIFF/WAVE file announces the length of its samples in the header of its
// "data" chunk, which is compared with the bytes that follow it. Streamed
// files that leave the length open (0 or 0xFFFFFFFF) and other containers
// are left to libsndfile.
void detail::check_wav_not_truncated(const std::filesystem::path& file) {
    // With the error_code overload a failed query does not throw; it counts as not regular and
    // skips the check.
    std::error_code not_regular;
    if (!std::filesystem::is_regular_file(file, not_regular)) {
        return;  // reading a pipe here would take its bytes from libsndfile
    }
    std::ifstream in(file, std::ios::binary);
    const auto read_u32 = [&in](std::uint32_t& value) {
        unsigned char bytes[4];
        if (!in.read(reinterpret_cast<char*>(bytes), 4)) {
            return false;
        }
        // Assembled from the lowest byte up, whatever the host's byte order: 10 27 00 00 in hex
        // gives 10000.
        value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        return true;
    };
    char riff[4];
    char wave[4];
    std::uint32_t riff_bytes = 0;
    // The RIFF length is read only to step over it to the WAVE tag.
    if (!in.read(riff, 4) || !read_u32(riff_bytes) || !in.read(wave, 4) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(wave, "WAVE", 4) != 0) {
        return;
    }
    char id[4];
    std::uint32_t chunk_bytes = 0;
    // Walks chunk by chunk; a file that ends without a data chunk leaves quietly.
    while (in.read(id, 4) && read_u32(chunk_bytes)) {
        if (std::memcmp(id, "data", 4) == 0) {
            if (chunk_bytes == 0 || chunk_bytes == 0xFFFFFFFFU) {
                return;
            }
            const auto start = static_cast<std::uintmax_t>(in.tellg());
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(file, error);
            // The size > start test keeps the unsigned subtraction from wrapping. With samples
            // starting at byte 44 of a 2044-byte file, 2000 are available, so an announced 4000
            // throws; bytes beyond the announced length are accepted.
            const std::uintmax_t available = !error && size > start ? size - start : 0;
            if (!error && available < chunk_bytes) {
                throw CaptureError(file, "truncated: the header announces " + std::to_string(chunk_bytes) +
                                             " bytes of samples, the file holds " + std::to_string(available));
            }
            return;
        }
        // Chunks are padded to an even length.
        in.seekg(static_cast<std::streamoff>(chunk_bytes) + (chunk_bytes & 1U), std::ios::cur);
    }
}

void detail::check_wav_header(const std::filesystem::path& file, int rate_hz, long long frames) {
    check_rate(file, rate_hz);
    if (frames <= 0) {
        throw CaptureError(file, "contains no samples");
    }
}

WriteReport write_iq_wav(PendingFiles& files, const std::filesystem::path& path, const IqCapture& capture,
                         WavSampleType type) {
    std::vector<double> interleaved;
    interleaved.reserve(2 * capture.samples.size());
    for (const std::complex<double>& x : capture.samples) {
        interleaved.push_back(x.real());
        interleaved.push_back(x.imag());
    }
    // Only the samples and the rate are passed on; the capture's centre frequency and description
    // do not reach the WAV file.
    return write_frames(files, path, interleaved, 2, capture.rate_hz, type);
}

WriteReport write_iq_wav(const std::filesystem::path& path, const IqCapture& capture, WavSampleType type) {
    PendingFiles files;
    const WriteReport report = write_iq_wav(files, path, capture, type);
    // Reached only if the write did not throw, so a failed write is not committed.
    files.commit();
    return report;
}

IqCapture read_iq_wav(const std::filesystem::path& path, ReadLimit limit) {
    const Frames frames = read_frames(path, limit, {2}, "an I/Q WAV file needs 2 channels");
    IqCapture capture;
    capture.rate_hz = frames.rate_hz;
    capture.available_samples = frames.available;
    // Two values make one sample, channel 0 the real part and channel 1 the imaginary part.
    // available_samples may be larger than this size when the limit cut the read.
    capture.samples.resize(frames.interleaved.size() / 2);
    for (std::size_t n = 0; n < capture.samples.size(); ++n) {
        capture.samples[n] = {frames.interleaved[2 * n], frames.interleaved[2 * n + 1]};
    }
    return capture;
}

WriteReport write_audio_wav(PendingFiles& files, const std::filesystem::path& path, const AudioData& audio,
                            WavSampleType type) {
    const std::size_t channels = audio.channels.size();
    // Must come first: it ensures channels[0] exists below and keeps write_frames from dividing by
    // zero.
    if (channels != 1 && channels != 2) {
        throw CaptureError(path, "audio needs 1 or 2 channels, not " + std::to_string(channels));
    }
    // The loop takes its length from channel 0 for both channels, so they must match.
    if (channels == 2 && audio.channels[0].size() != audio.channels[1].size()) {
        throw CaptureError(path, "the two audio channels differ in length");
    }
    const std::size_t frames = audio.channels[0].size();
    std::vector<double> interleaved(frames * channels);
    for (std::size_t n = 0; n < frames; ++n) {
        for (std::size_t c = 0; c < channels; ++c) {
            interleaved[n * channels + c] = audio.channels[c][n];
        }
    }
    return write_frames(files, path, interleaved, static_cast<int>(channels), audio.rate_hz, type);
}

WriteReport write_audio_wav(const std::filesystem::path& path, const AudioData& audio, WavSampleType type) {
    PendingFiles files;
    const WriteReport report = write_audio_wav(files, path, audio, type);
    files.commit();
    return report;
}

AudioData read_audio_wav(const std::filesystem::path& path, ReadLimit limit) {
    std::uint64_t available_frames = 0;
    return read_audio_wav(path, limit, available_frames);
}

AudioData read_audio_wav(const std::filesystem::path& path, ReadLimit limit, std::uint64_t& available_frames) {
    const Frames frames = read_frames(path, limit, {1, 2}, "audio needs 1 or 2 channels");
    // Set only once read_frames has succeeded; when it throws, the caller's variable keeps its
    // value.
    available_frames = frames.available;
    AudioData audio;
    audio.rate_hz = frames.rate_hz;
    const auto channels = static_cast<std::size_t>(frames.channels);
    audio.channels.assign(channels, std::vector<double>(frames.interleaved.size() / channels));
    for (std::size_t i = 0; i < frames.interleaved.size(); ++i) {
        // The inverse of the writer's interleaving: in stereo, value 7 goes to channel 1, position
        // 3.
        audio.channels[i % channels][i / channels] = frames.interleaved[i];
    }
    return audio;
}

}  // namespace fmana::io
