// SPDX-License-Identifier: Apache-2.0
// Raw interleaved I/Q files: nothing but the samples; the caller knows the
// sample type and the rate.
#include "samples.hpp"

namespace fmana::io {

WriteReport write_raw(PendingFiles& files, const std::filesystem::path& path, const IqCapture& capture,
                      SampleType type) {
    WriteReport report;
    const std::vector<std::uint8_t> bytes = detail::encode_samples(path, capture.samples, type, report);
    files.write(path, detail::as_text(bytes));
    return report;
}

WriteReport write_raw(const std::filesystem::path& path, const IqCapture& capture, SampleType type) {
    PendingFiles files;
    const WriteReport report = write_raw(files, path, capture, type);
    files.commit();
    return report;
}

IqCapture read_raw(const std::filesystem::path& path, SampleType type, double rate_hz, ReadLimit limit) {
    detail::check_rate(path, rate_hz);
    IqCapture capture;
    capture.rate_hz = rate_hz;
    capture.samples = detail::read_samples(path, type, 0, limit, capture.available_samples);
    return capture;
}

}  // namespace fmana::io
