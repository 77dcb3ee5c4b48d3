// SPDX-License-Identifier: Apache-2.0
// Choosing a capture reader by the file's name.
#include "detect.hpp"
#include "samples.hpp"

#include <algorithm>
#include <cctype>

namespace fmana::io {
namespace {

// std::filesystem takes the text from the last dot, dot included, so "Take.CF32" gives ".cf32" and
// "a.b.wav" gives ".wav". A name without a dot, or one whose only dot comes first (".wav"), gives
// an empty string.
std::string lower_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative arguments,
    // which bytes above 127 become where plain char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::optional<SampleType> sample_type_from_path(const std::filesystem::path& path) {
    const std::string extension = lower_extension(path);
    // A non-empty extension starts with its dot, so substr(1) stays in range; a name ending in a
    // bare dot passes "" on, which parse_sample_type answers with nullopt.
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
    // Each spelling parse_sample_type knows counts as a raw extension, so ".cs16_le" is accepted
    // as well as ".cs16". The three generic extensions carry no type; raw_format must find it
    // elsewhere.
    if (sample_type_from_path(path) || extension == ".raw" || extension == ".iq" || extension == ".bin") {
        return CaptureFormat::raw;
    }
    throw CaptureError(path, "unknown capture format (use .sigmf-meta, .wav, .cf32, .cs16, .cu8 or .raw)");
}

CaptureFormat detail::capture_format(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                                     std::optional<double> raw_rate_hz) {
    const CaptureFormat format = capture_format_from_path(path);
    // The format is settled first, so an unknown extension is reported before a misplaced type or
    // rate. When both were given, the message names the rate.
    if (format != CaptureFormat::raw && (raw_type || raw_rate_hz)) {
        // Honouring them would contradict the file; ignoring them silently
        // would let a caller believe they were used.
        throw CaptureError(path, std::string(format == CaptureFormat::sigmf ? "a SigMF recording" : "a WAV file") +
                                     " states its own sample " + (raw_rate_hz ? "rate" : "type") +
                                     "; a sample type and rate are given for raw files only");
    }
    return format;
}

detail::RawFormat detail::raw_format(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                                     std::optional<double> raw_rate_hz) {
    const NameHints hints = hints_from_name(path);
    // The extension beats the name's hint. For gqrx_20240101_120000_100000000_1800000_fc.raw,
    // ".raw" tells no type, so without a caller's choice the hints supply cf32, 1.8 MHz as the
    // rate and 100 MHz as the centre.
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
    // A rate taken from the name is checked like one the caller gave: a long enough run of digits
    // there becomes infinite and is refused here.
    check_rate(path, *rate_hz);
    return {*type, *rate_hz, hints.center_frequency_hz};
}

IqCapture read_capture(const std::filesystem::path& path, std::optional<SampleType> raw_type,
                       std::optional<double> raw_rate_hz, ReadLimit limit) {
    IqCapture capture;
    // capture_format looks only at the name and arguments, so a contradiction throws before the
    // file is opened. It also means raw_type and raw_rate_hz are empty in the SigMF and WAV cases
    // and need not be passed on.
    switch (detail::capture_format(path, raw_type, raw_rate_hz)) {
        case CaptureFormat::sigmf:
            return read_sigmf(path, limit);
        case CaptureFormat::wav:
            capture = read_iq_wav(path, limit);
            capture.center_frequency_hz = hints_from_name(path).center_frequency_hz;
            return capture;
        case CaptureFormat::raw:
            break;
    }
    const detail::RawFormat raw = detail::raw_format(path, raw_type, raw_rate_hz);
    capture = read_raw(path, raw.type, raw.rate_hz, limit);
    capture.center_frequency_hz = raw.center_frequency_hz;
    return capture;
}

}  // namespace fmana::io
