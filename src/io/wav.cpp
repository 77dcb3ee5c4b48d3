// WAV files through libsndfile: I/Q as two channels, and mono/stereo audio.
// 16-bit samples are converted as in raw files (±1.0 ↔ ±32767, clipped beyond), so a
// round trip is exact to the quantisation step.
#include "atomic_file.hpp"
#include "common/number_text.hpp"
#include "samples.hpp"

#include <sndfile.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

namespace fmana::io {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

int whole_rate(const std::filesystem::path& file, double rate_hz) {
    detail::check_rate(file, rate_hz);
    if (rate_hz != std::floor(rate_hz) || rate_hz > INT_MAX) {
        throw CaptureError(file, "WAV needs a whole number of Hz as rate, not " + number_text(rate_hz));
    }
    return static_cast<int>(rate_hz);
}

// Writes interleaved frames of channels values each.
WriteReport write_frames(const std::filesystem::path& file, std::span<const double> interleaved, int channels,
                         double rate_hz, WavSampleType type) {
    const int rate = whole_rate(file, rate_hz);
    WriteReport report;
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        detail::check_sample(file, i / static_cast<std::size_t>(channels), {interleaved[i]},
                             type == WavSampleType::float32);
    }
    detail::AtomicFile atomic(file);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (type == WavSampleType::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SndfileHandle handle(sf_open(atomic.temporary().c_str(), SFM_WRITE, &info));
    if (!handle) {
        throw CaptureError(file, std::string("cannot create: ") + sf_strerror(nullptr));
    }
    sf_count_t written = 0;
    if (type == WavSampleType::float32) {
        std::vector<float> values(interleaved.begin(), interleaved.end());
        written = sf_write_float(handle.get(), values.data(), static_cast<sf_count_t>(values.size()));
    } else {
        std::vector<short> values(interleaved.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = detail::int16_from_value(interleaved[i], report);
        }
        written = sf_write_short(handle.get(), values.data(), static_cast<sf_count_t>(values.size()));
    }
    if (written != static_cast<sf_count_t>(interleaved.size())) {
        throw CaptureError(file, std::string("write error: ") + sf_strerror(handle.get()));
    }
    if (sf_close(handle.release()) != 0) {
        throw CaptureError(file, "write error on close");
    }
    atomic.commit();
    report.samples = interleaved.size() / static_cast<std::size_t>(channels);
    return report;
}

struct Frames {
    double rate_hz = 0;
    int channels = 0;
    std::vector<double> interleaved;
};

// A RIFF/WAVE file announces the length of its samples in the header of its
// "data" chunk; libsndfile reads a file cut short as a shorter one, so the
// announced length is compared with the bytes that follow here. Streamed
// files that leave the length open (0 or 0xFFFFFFFF) and other containers
// are left to libsndfile.
void check_not_truncated(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const auto read_u32 = [&in](std::uint32_t& value) {
        unsigned char bytes[4];
        if (!in.read(reinterpret_cast<char*>(bytes), 4)) {
            return false;
        }
        value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        return true;
    };
    char riff[4];
    char wave[4];
    std::uint32_t riff_bytes = 0;
    if (!in.read(riff, 4) || !read_u32(riff_bytes) || !in.read(wave, 4) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(wave, "WAVE", 4) != 0) {
        return;
    }
    char id[4];
    std::uint32_t chunk_bytes = 0;
    while (in.read(id, 4) && read_u32(chunk_bytes)) {
        if (std::memcmp(id, "data", 4) == 0) {
            if (chunk_bytes == 0 || chunk_bytes == 0xFFFFFFFFU) {
                return;
            }
            const auto start = static_cast<std::uintmax_t>(in.tellg());
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(file, error);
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

Frames read_frames(const std::filesystem::path& file) {
    SF_INFO info{};
    SndfileHandle handle(sf_open(file.c_str(), SFM_READ, &info));
    if (!handle) {
        throw CaptureError(file, std::string("cannot read as WAV: ") + sf_strerror(nullptr));
    }
    check_not_truncated(file);
    if (info.samplerate <= 0) {
        throw CaptureError(file, "sample rate must be positive");
    }
    if (info.frames <= 0) {
        throw CaptureError(file, "contains no samples");
    }
    Frames frames;
    frames.rate_hz = info.samplerate;
    frames.channels = info.channels;
    const auto count = static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels);
    frames.interleaved.resize(count);
    sf_count_t got = 0;
    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        std::vector<short> values(count);
        got = sf_read_short(handle.get(), values.data(), static_cast<sf_count_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            frames.interleaved[i] = values[i] / detail::kInt16FullScale;
        }
    } else {
        got = sf_read_double(handle.get(), frames.interleaved.data(), static_cast<sf_count_t>(count));
    }
    if (got != static_cast<sf_count_t>(count)) {
        throw CaptureError(
            file, "truncated: " + std::to_string(got) + " of " + std::to_string(count) + " values could be read");
    }
    return frames;
}

}  // namespace

WriteReport write_iq_wav(const std::filesystem::path& path, const IqCapture& capture, WavSampleType type) {
    std::vector<double> interleaved;
    interleaved.reserve(2 * capture.samples.size());
    for (const std::complex<double>& x : capture.samples) {
        interleaved.push_back(x.real());
        interleaved.push_back(x.imag());
    }
    return write_frames(path, interleaved, 2, capture.rate_hz, type);
}

IqCapture read_iq_wav(const std::filesystem::path& path) {
    const Frames frames = read_frames(path);
    if (frames.channels != 2) {
        throw CaptureError(path, "an I/Q WAV file needs 2 channels, this one has " + std::to_string(frames.channels));
    }
    IqCapture capture;
    capture.rate_hz = frames.rate_hz;
    capture.samples.resize(frames.interleaved.size() / 2);
    for (std::size_t n = 0; n < capture.samples.size(); ++n) {
        capture.samples[n] = {frames.interleaved[2 * n], frames.interleaved[2 * n + 1]};
    }
    return capture;
}

WriteReport write_audio_wav(const std::filesystem::path& path, const AudioData& audio, WavSampleType type) {
    const std::size_t channels = audio.channels.size();
    if (channels != 1 && channels != 2) {
        throw CaptureError(path, "audio needs 1 or 2 channels, not " + std::to_string(channels));
    }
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
    return write_frames(path, interleaved, static_cast<int>(channels), audio.rate_hz, type);
}

AudioData read_audio_wav(const std::filesystem::path& path) {
    const Frames frames = read_frames(path);
    if (frames.channels != 1 && frames.channels != 2) {
        throw CaptureError(path, "audio needs 1 or 2 channels, this file has " + std::to_string(frames.channels));
    }
    AudioData audio;
    audio.rate_hz = frames.rate_hz;
    const auto channels = static_cast<std::size_t>(frames.channels);
    audio.channels.assign(channels, std::vector<double>(frames.interleaved.size() / channels));
    for (std::size_t i = 0; i < frames.interleaved.size(); ++i) {
        audio.channels[i % channels][i / channels] = frames.interleaved[i];
    }
    return audio;
}

}  // namespace fmana::io
