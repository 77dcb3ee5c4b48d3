// SPDX-License-Identifier: Apache-2.0
// Choosing a capture reader by the file's name.
#include <fmana/capture.hpp>

#include <algorithm>
#include <cctype>

namespace fmana::io {
namespace {

std::string lower_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::optional<SampleType> sample_type_from_path(const std::filesystem::path& path) {
    const std::string extension = lower_extension(path);
    return extension.empty() ? std::nullopt : parse_sample_type(std::string_view(extension).substr(1));
}

CaptureFormat capture_format_from_path(const std::filesystem::path& path) {
    const std::string extension = lower_extension(path);
    if (extension == ".sigmf-meta" || extension == ".sigmf-data" || extension == ".sigmf") {
        return CaptureFormat::sigmf;
    }
    if (extension == ".wav") {
        return CaptureFormat::wav;
    }
    if (sample_type_from_path(path) || extension == ".raw" || extension == ".iq" || extension == ".bin") {
        return CaptureFormat::raw;
    }
    throw CaptureError(path, "unknown capture format (use .sigmf-meta, .wav, .cf32, .cs16, .cu8 or .raw)");
}

IqCapture read_capture(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                       std::optional<double> raw_rate_hz, ReadLimit limit) {
    const CaptureFormat format = capture_format_from_path(path);
    if (format != CaptureFormat::raw && (raw_type || raw_rate_hz)) {
        // Honouring them would contradict the file; ignoring them silently
        // would let a caller believe they were used.
        throw CaptureError(path, std::string(format == CaptureFormat::sigmf ? "a SigMF recording" : "a WAV file") +
                                     " states its own sample " + (raw_rate_hz ? "rate" : "type") +
                                     "; a sample type and rate are given for raw files only");
    }
    switch (format) {
        case CaptureFormat::sigmf:
            return read_sigmf(path, limit);
        case CaptureFormat::wav:
            return read_iq_wav(path, limit);
        case CaptureFormat::raw:
            break;
    }
    const std::optional<SampleType> type = raw_type ? raw_type : sample_type_from_path(path);
    if (!type) {
        throw CaptureError(path, "raw file: the sample type (cf32, cs16 or cu8) must be given");
    }
    if (!raw_rate_hz) {
        throw CaptureError(path, "raw file: the sample rate must be given");
    }
    return read_raw(path, *type, *raw_rate_hz, limit);
}

}  // namespace fmana::io
