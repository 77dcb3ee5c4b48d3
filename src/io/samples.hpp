// SPDX-License-Identifier: Apache-2.0
// Conversion between complex samples and the bytes of cf32_le, ci16_le and
// cu8 files, independent of the host's byte order.
#pragma once

#include <fmana/capture.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::io::detail {

/// True when a finite value has a 32-bit float value (|x| <= FLT_MAX);
/// converting a larger one to float is undefined.
inline bool fits_float(double value) noexcept {
    return std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

/// The values of sample number index, about to be written: all finite, and
/// when written as 32-bit floats all within that range; else CaptureError
/// naming file and the sample.
void check_sample(const std::filesystem::path& file, std::size_t index, std::initializer_list<double> values,
                  bool as_float);

/// Full scale of 16-bit samples: ±1.0 is ±32767.
inline constexpr double kInt16FullScale = 32767.0;

/// A finite value as a 16-bit sample: rounded, clipped to ±32767 (each clipped
/// value counted in report).
std::int16_t int16_from_value(double x, WriteReport& report);

/// Encodes samples; non-finite values, and for cf32 values beyond the float
/// range, throw CaptureError naming file.
std::vector<std::uint8_t> encode_samples(const std::filesystem::path& file,
                                         std::span<const std::complex<double>> samples, SampleType type,
                                         WriteReport& report);

/// Reads the samples of a data file from byte offset_bytes on, as limit
/// allows; available is set to the samples the file holds from there when
/// its size is known. A length that is not a whole number of values
/// ("truncated"), an odd number of values ("odd length"), no samples, or more
/// samples than a refusing limit allows throws CaptureError naming file.
std::vector<std::complex<double>> read_samples(const std::filesystem::path& file, SampleType type,
                                               std::uint64_t offset_bytes, ReadLimit limit,
                                               std::optional<std::uint64_t>& available);

/// Decodes min(out.size(), bytes.size() / sample_bytes(type)) samples.
void decode_samples(std::span<const std::uint8_t> bytes, SampleType type, std::span<std::complex<double>> out);

/// Checks a sample file of byte_count bytes as its type needs them: whole
/// values, pairs of them, at least one; else CaptureError naming file.
void check_length(const std::filesystem::path& file, std::uint64_t byte_count, SampleType type);

/// Checks a rate: finite, > 0 and at most kMaxSampleRate_hz, else
/// CaptureError naming file and why.
void check_rate(const std::filesystem::path& file, double rate_hz);

/// bytes as a string_view, for PendingFiles::write.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace fmana::io::detail
