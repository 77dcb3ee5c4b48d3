// Conversion between complex samples and the bytes of cf32_le, ci16_le and
// cu8 files, independent of the host's byte order.
#pragma once

#include <fmana/capture.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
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

/// Decodes bytes; a length that is not a whole number of values ("truncated"),
/// an odd number of values ("odd length") or no samples throws CaptureError.
std::vector<std::complex<double>> decode_samples(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                                 SampleType type);

/// Checks a rate: finite and > 0, else CaptureError naming file.
void check_rate(const std::filesystem::path& file, double rate_hz);

/// Reads a whole file; writes a whole file through an AtomicFile.
std::vector<std::uint8_t> read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace fmana::io::detail
