// SPDX-License-Identifier: Apache-2.0
// Rate and centre frequency from the names SDR programs give their
// recordings (see capture.hpp for the patterns).
#include <fmana/capture.hpp>

#include <regex>
#include <string>

namespace fmana::io {
namespace {

// A run of digits as a number of Hz; std::stod would take "1e5" and signs,
// which the patterns never contain.
double digits_hz(const std::string& digits) {
    double value = 0.0;
    for (const char c : digits) {
        value = value * 10.0 + static_cast<double>(c - '0');
    }
    return value;
}

}  // namespace

NameHints hints_from_name(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    NameHints hints;
    std::smatch match;
    // gqrx writes complex float32 samples in a .raw file and puts the
    // frequency and the rate in the name.
    static const std::regex gqrx(R"(^gqrx_\d{8}_\d{6}_(\d+)_(\d+)_fc\.raw$)");
    // SDR# and SDR++ name the frequency; their WAV files carry the rate.
    static const std::regex sdrsharp(R"(^SDRSharp_\d{8}_\d{6}Z_(\d+)Hz_IQ\.wav$)");
    static const std::regex sdrpp(R"(^baseband_(\d+)Hz_\d{2}-\d{2}-\d{2}_\d{2}-\d{2}-\d{4}\.wav$)");
    if (std::regex_match(name, match, gqrx)) {
        hints.center_frequency_hz = digits_hz(match[1].str());
        hints.rate_hz = digits_hz(match[2].str());
        hints.type = SampleType::cf32;
    } else if (std::regex_match(name, match, sdrsharp) || std::regex_match(name, match, sdrpp)) {
        hints.center_frequency_hz = digits_hz(match[1].str());
    }
    return hints;
}

}  // namespace fmana::io
