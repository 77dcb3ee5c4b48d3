// SPDX-License-Identifier: Apache-2.0
// Where the samples of a SigMF recording are and what they are, from its
// meta file: shared by the whole reader and the streamed one.
#pragma once

#include <fmana/capture.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace fmana::io::detail {

struct SigmfLayout {
    std::filesystem::path data;  ///< the .sigmf-data file
    SampleType type = SampleType::cf32;
    double rate_hz = 0.0;
    std::optional<double> center_frequency_hz;
    std::string description;
    std::uint64_t offset_bytes = 0;  ///< of the first sample in the data file
};

/// Parses and checks the meta file of the recording path names (either file
/// or the stem); CaptureError as read_sigmf gives it.
[[nodiscard]] SigmfLayout sigmf_layout(const std::filesystem::path& path);

}  // namespace fmana::io::detail
