// SPDX-License-Identifier: Apache-2.0
#include "samples.hpp"

#include <fmana/number_text.hpp>
#include "file_access.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace fmana::io::detail {
namespace {

// The centre of the unsigned 8-bit range (see capture.hpp).
constexpr double kU8Centre = 127.5;
// Full scale of signed 8-bit samples.
constexpr double kInt8FullScale = 127.0;

std::size_t value_bytes(SampleType type) {
    return sample_bytes(type) / 2;
}

void put_value(std::vector<std::uint8_t>& out, double x, SampleType type, WriteReport& report) {
    switch (type) {
        case SampleType::cf32: {
            // Shifting the bit pattern out from the low end fixes the byte order: 1.0 is
            // 0x3F800000 and is written as 00 00 80 3F.
            const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(x));
            for (int b = 0; b < 4; ++b) {
                out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
            }
            return;
        }
        case SampleType::ci16: {
            const auto bits = static_cast<std::uint16_t>(int16_from_value(x, report));
            out.push_back(static_cast<std::uint8_t>(bits));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            return;
        }
        case SampleType::cu8: {
            // Byte b stands for (b - 127.5)/127.5: ±1 are 0 and 255.
            double level = std::round(x * kU8Centre + kU8Centre);
            // Clamped before the cast, which is undefined for a double outside the target's range.
            // 1.2 gives 280.5, rounds to 281, and is stored as 255 and counted as clipped. 0 gives
            // 127.5 and rounds to 128, as no byte stands for exactly zero.
            if (level < 0.0 || level > 255.0) {
                level = level < 0.0 ? 0.0 : 255.0;
                ++report.clipped;
            }
            out.push_back(static_cast<std::uint8_t>(level));
            return;
        }
        case SampleType::ci8: {
            // ±1 are ±127, as ci16 maps ±1 to ±32767.
            double level = std::round(x * kInt8FullScale);
            // -1.2 gives -152.4, rounds to -152 and is stored as -127. The byte for -128 is never
            // written, which keeps the scale symmetric.
            if (std::abs(level) > kInt8FullScale) {
                level = std::copysign(kInt8FullScale, level);
                ++report.clipped;
            }
            // Goes through int8_t because casting a negative double straight to an unsigned type
            // is undefined; -127 becomes the byte 0x81.
            out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(level)));
            return;
        }
    }
}

// Inverse of put_value, up to rounding and clipping. The caller must guarantee value_bytes(type)
// readable bytes at p; nothing is checked here.
double get_value(const std::uint8_t* p, SampleType type) {
    switch (type) {
        case SampleType::cf32: {
            std::uint32_t bits = 0;
            for (int b = 0; b < 4; ++b) {
                bits |= static_cast<std::uint32_t>(p[b]) << (8 * b);
            }
            return static_cast<double>(std::bit_cast<float>(bits));
        }
        case SampleType::ci16: {
            // Joined as unsigned and then reinterpreted as signed: the bytes 01 80 make 0x8001,
            // which is -32767 and decodes to -1.
            const auto bits = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
            return static_cast<std::int16_t>(bits) / kInt16FullScale;
        }
        case SampleType::cu8:
            // 0 and 255 decode to -1 and 1, while the middle bytes 127 and 128 give about -0.0039
            // and 0.0039.
            return (p[0] - kU8Centre) / kU8Centre;
        case SampleType::ci8:
            // A file from elsewhere may hold -128, which decodes to about -1.008; readers must not
            // assume values stay within ±1.
            return static_cast<std::int8_t>(p[0]) / kInt8FullScale;
    }
    return 0.0;
}

}  // namespace

void check_sample(const std::filesystem::path& file, std::size_t index, std::initializer_list<double> values,
                  bool as_float) {
    // All values are tested for being finite before any is tested for range, so a sample of 1e40
    // and NaN is reported as not finite.
    for (const double x : values) {
        if (!std::isfinite(x)) {
            throw CaptureError(file, "sample " + std::to_string(index) + " is not a finite number");
        }
    }
    for (const double x : values) {
        if (as_float && !fits_float(x)) {
            throw CaptureError(file, "sample " + std::to_string(index) + " is beyond the range of 32-bit float");
        }
    }
}

// Clipping is judged after rounding: 1.00001 scales to 32767.33, rounds to 32767 and is not
// counted, while 1.1 scales to about 36044 and is. The count is per value, so one I/Q sample can
// add two. x must not be NaN, as for put_value.
std::int16_t int16_from_value(double x, WriteReport& report) {
    double scaled = std::round(x * kInt16FullScale);
    if (std::abs(scaled) > kInt16FullScale) {
        scaled = std::copysign(kInt16FullScale, scaled);
        ++report.clipped;
    }
    return static_cast<std::int16_t>(scaled);
}

std::vector<std::uint8_t> encode_samples(const std::filesystem::path& file,
                                         std::span<const std::complex<double>> samples, SampleType type,
                                         WriteReport& report) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * sample_bytes(type));
    for (std::size_t n = 0; n < samples.size(); ++n) {
        // Only cf32 refuses a finite value for its size; the integer types clip it and count it
        // instead.
        check_sample(file, n, {samples[n].real(), samples[n].imag()}, type == SampleType::cf32);
        put_value(bytes, samples[n].real(), type, report);
        put_value(bytes, samples[n].imag(), type, report);
    }
    // The sample count is set afresh, while clipped is added to whatever the caller's report
    // already held.
    report.samples = samples.size();
    return bytes;
}

void decode_samples(std::span<const std::uint8_t> bytes, SampleType type, std::span<std::complex<double>> out) {
    const std::size_t pair = sample_bytes(type);
    const std::size_t width = value_bytes(type);
    // The shorter side decides: 10 bytes of ci16 with room for 5 samples decode 2. The spare bytes
    // are ignored and the remaining elements of out keep their old content.
    const std::size_t count = std::min(out.size(), bytes.size() / pair);
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t* p = bytes.data() + n * pair;
        out[n] = {get_value(p, type), get_value(p + width, type)};
    }
}

namespace {

// Bytes read at once: a whole number of samples of every type.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

}  // namespace

// Checks a whole sample file of byte_count bytes as its type needs them:
// whole values, pairs of them, at least one.
void check_length(const std::filesystem::path& file, std::uint64_t byte_count, SampleType type) {
    const std::string name(sigmf_datatype(type));
    const std::size_t width = value_bytes(type);
    // The tests run from the smallest unit up, so each message fits its case. For cf32, 10 bytes
    // are truncated, 12 bytes are 3 values that do not pair, and 0 bytes pass both tests and are
    // caught last.
    if (byte_count % width != 0) {
        throw CaptureError(file, "truncated: " + std::to_string(byte_count) + " bytes is not a whole number of " +
                                     name + " values (" + std::to_string(width) + " bytes each)");
    }
    const std::uint64_t values = byte_count / width;
    if (values % 2 != 0) {
        throw CaptureError(
            file, "odd length: " + std::to_string(values) + " " + name + " values do not pair into I/Q samples");
    }
    if (values == 0) {
        throw CaptureError(file, "contains no samples");
    }
}

namespace {

// held is text because a pipe's total is unknown and can only be given as "more than" the limit.
CaptureError too_many(const std::filesystem::path& file, const std::string& held, std::size_t max_samples) {
    return CaptureError(
        file, "holds " + held + " samples, more than the " + std::to_string(max_samples) + " a read loads at once");
}

}  // namespace

// available receives the file's full sample count even when fewer are loaded, and stays empty for
// a device or pipe. A regular file is checked in full before reading, a stream only afterwards.
std::vector<std::complex<double>> read_samples(const std::filesystem::path& file, SampleType type,
                                               std::uint64_t offset_bytes, ReadLimit limit,
                                               std::optional<std::uint64_t>& available) {
    const std::size_t pair = sample_bytes(type);
    // Capping the limit keeps max_samples * pair within size_t, so the byte counts computed below
    // cannot wrap even when the caller sets no practical limit.
    const std::size_t max_samples = std::min(limit.max_samples, std::numeric_limits<std::size_t>::max() / pair);
    InputFile in(file);
    std::uint64_t wanted = max_samples;
    available.reset();
    if (in.size()) {
        // Must come before the subtraction below, which would wrap to a huge unsigned length. An
        // offset exactly at the end passes and is reported by check_length as no samples.
        if (offset_bytes > *in.size()) {
            throw CaptureError(file, "the samples would start at byte " + std::to_string(offset_bytes) +
                                         ", past the end of the file (" + std::to_string(*in.size()) + " bytes)");
        }
        const std::uint64_t body = *in.size() - offset_bytes;
        check_length(file, body, type);
        available = body / pair;
        if (*available > max_samples && !limit.first_samples_only) {
            throw too_many(file, std::to_string(*available), max_samples);
        }
        wanted = std::min<std::uint64_t>(*available, max_samples);
    }
    // Seeking is skipped for offset 0 because a pipe cannot seek; it can still be read from its
    // start.
    if (offset_bytes > 0) {
        in.seek(offset_bytes);
    }
    // Read in chunks and decoded as they come: a device or pipe shows its
    // length only by reading, and a file is never held twice in memory.
    std::vector<std::complex<double>> samples;
    // Reserves room for at most kChunkBytes samples, since for a pipe wanted is the limit itself
    // and may be far more than ever arrives.
    samples.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kChunkBytes)));
    std::vector<std::uint8_t> chunk(kChunkBytes);
    std::uint64_t byte_count = 0;
    const std::size_t width = value_bytes(type);
    while (samples.size() < wanted) {
        // Never asks for more than the samples still wanted. For 200000 samples of cf32 the first
        // read takes 1048576 bytes, or 131072 samples, and the second the remaining 551424 bytes.
        const std::uint64_t left = (wanted - samples.size()) * pair;
        const std::size_t got =
            in.read(std::span(chunk).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkBytes))));
        byte_count += got;
        // Stops before an incomplete pair at the end of the chunk. Its bytes are still in
        // byte_count, so check_length can report them for a stream.
        for (std::size_t at = 0; at + pair <= got; at += pair) {
            samples.emplace_back(get_value(chunk.data() + at, type), get_value(chunk.data() + at + width, type));
        }
        if (got % pair != 0 || got < std::min<std::uint64_t>(left, kChunkBytes)) {
            break;  // the end of the file
        }
    }
    if (!in.size()) {
        check_length(file, byte_count, type);
        // Reaching the limit exactly does not tell whether a stream has ended, so one more byte is
        // tried. A cu8 pipe with a limit of 100 samples may hold 200 bytes; a 201st makes the read
        // fail.
        if (samples.size() == max_samples && !limit.first_samples_only) {
            std::uint8_t one_more = 0;
            if (in.read(std::span(&one_more, 1)) > 0) {
                throw too_many(file, "more than " + std::to_string(max_samples), max_samples);
            }
        }
    } else if (samples.size() < wanted) {
        // wanted was fixed from the size at opening, so running short means the file shrank since.
        // Bytes appended meanwhile are not read.
        throw CaptureError(file, "became shorter while it was read: " + std::to_string(samples.size()) + " of " +
                                     std::to_string(wanted) + " samples");
    }
    return samples;
}

void check_rate(const std::filesystem::path& file, double rate_hz) {
    // Comes first because NaN compares false with everything and would pass both tests below.
    if (!std::isfinite(rate_hz)) {
        throw CaptureError(file,
                           "sample rate " + number_text(rate_hz) + " is invalid: it must be a finite number of Hz");
    }
    if (rate_hz <= 0.0) {
        throw CaptureError(file, "sample rate " + number_text(rate_hz) + " is invalid: it must be positive");
    }
    // The maximum itself is accepted.
    if (rate_hz > kMaxSampleRate_hz) {
        throw CaptureError(file, "sample rate " + number_text(rate_hz) + " Hz is above the " +
                                     number_text(kMaxSampleRate_hz) + " Hz maximum fmana reads");
    }
}

}  // namespace fmana::io::detail
