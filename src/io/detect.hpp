// SPDX-License-Identifier: Apache-2.0
// What a capture is, decided in one place for the whole reader and the
// streamed one: its format by the name, and for raw files the sample type
// and rate from the caller, the extension and the SDR program's file name.
#pragma once

#include <fmana/capture.hpp>

#include <filesystem>
#include <optional>

namespace fmana::io::detail {

/// The format of path (capture_format_from_path); a raw sample type or rate
/// given for a SigMF recording or a WAV file, which state their own, throws
/// CaptureError.
[[nodiscard]] CaptureFormat capture_format(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                                           std::optional<double> raw_rate_hz);

/// How a raw file is read.
struct RawFormat {
    SampleType type = SampleType::cf32;
    double rate_hz = 0.0;
    std::optional<double> center_frequency_hz;  ///< from the file name
};

/// The caller's type first, then the extension's, then the file name's; the
/// caller's rate first, then the file name's. A type or rate known from
/// none, or a rate check_rate refuses, throws CaptureError.
[[nodiscard]] RawFormat raw_format(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                                   std::optional<double> raw_rate_hz);

}  // namespace fmana::io::detail
