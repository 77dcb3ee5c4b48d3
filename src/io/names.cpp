// SPDX-License-Identifier: Apache-2.0
// Error type and sample-type names of the capture files.
#include <fmana/capture.hpp>

namespace fmana::io {

// what() gives file and problem together. The problem is also kept alone, so that
// PendingFiles::commit can extend it and throw again without naming the file twice.
CaptureError::CaptureError(const std::filesystem::path& file, const std::string& problem)
    : std::runtime_error(file.string() + ": " + problem), file_(file), problem_(problem) {}

std::string_view sigmf_datatype(SampleType type) noexcept {
    switch (type) {
        case SampleType::cf32:
            return "cf32_le";
        case SampleType::ci16:
            return "ci16_le";
        case SampleType::cu8:
            return "cu8";
        case SampleType::ci8:
            return "ci8";
    }
    return "";
}

// Counts a whole I/Q pair, for example two 4-byte floats for cf32. The readers divide by this and
// by half of it, so a new enumerator needs its size here.
std::size_t sample_bytes(SampleType type) noexcept {
    switch (type) {
        case SampleType::cf32:
            return 8;
        case SampleType::ci16:
            return 4;
        case SampleType::cu8:
        case SampleType::ci8:
            return 2;
    }
    return 0;
}

// Matches exact lower-case spellings; sample_type_from_path lowers an extension before it asks.
// "cs" and "ci" names mean the same type.
std::optional<SampleType> parse_sample_type(std::string_view name) noexcept {
    if (name == "cf32" || name == "cf32_le") {
        return SampleType::cf32;
    }
    if (name == "ci16" || name == "ci16_le" || name == "cs16" || name == "cs16_le") {
        return SampleType::ci16;
    }
    if (name == "cu8") {
        return SampleType::cu8;
    }
    if (name == "ci8" || name == "cs8") {
        return SampleType::ci8;
    }
    return std::nullopt;
}

}  // namespace fmana::io
