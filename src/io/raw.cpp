// Raw interleaved I/Q files: nothing but the samples; the caller knows the
// sample type and the rate.
#include "samples.hpp"

namespace fmana::io {

WriteReport write_raw(const std::filesystem::path& path, const IqCapture& capture, SampleType type) {
    WriteReport report;
    const std::vector<std::uint8_t> bytes = detail::encode_samples(path, capture.samples, type, report);
    detail::write_file(path, bytes);
    return report;
}

IqCapture read_raw(const std::filesystem::path& path, SampleType type, double rate_hz) {
    detail::check_rate(path, rate_hz);
    IqCapture capture;
    capture.rate_hz = rate_hz;
    capture.samples = detail::decode_samples(path, detail::read_file(path), type);
    return capture;
}

}  // namespace fmana::io
