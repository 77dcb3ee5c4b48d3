// SPDX-License-Identifier: Apache-2.0
// SigMF recordings: the .sigmf-meta JSON file (global core:datatype,
// core:sample_rate, core:version; one capture segment) and the .sigmf-data
// samples.
#include "file_access.hpp"
#include "samples.hpp"
#include "sigmf_layout.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace fmana::io {
namespace {

constexpr const char* kSigmfVersion = "1.0.0";

// A meta file is a few kilobytes; a larger one is not a meta file at all.
constexpr std::size_t kMaxMetaBytes = std::size_t{16} << 20;

using Json = nlohmann::ordered_json;

Json parse_meta(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = detail::read_small_file(file, kMaxMetaBytes, "meta file");
    Json meta;
    try {
        meta = Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        throw CaptureError(file, std::string("malformed JSON: ") + e.what());
    }
    if (!meta.is_object() || !meta.contains("global") || !meta["global"].is_object()) {
        throw CaptureError(file, "malformed meta file: no \"global\" object");
    }
    return meta;
}

// A JSON value as a message quotes it: a long one cut short.
std::string excerpt(const Json& value) {
    constexpr std::size_t kMostChars = 60;
    std::string text = value.dump();
    if (text.size() > kMostChars) {
        text.resize(kMostChars);
        text += "...";
    }
    return text;
}

// A whole number >= 0 under key of object, or fallback when the key is
// absent; anything else (negative, fractional, text) throws CaptureError.
std::uint64_t whole_number(const Json& object, const char* key, std::uint64_t fallback,
                           const std::filesystem::path& file) {
    if (!object.contains(key)) {
        return fallback;
    }
    const Json& value = object[key];
    if (!value.is_number_unsigned()) {
        throw CaptureError(file, std::string(key) + " must be a whole number >= 0, not " + excerpt(value));
    }
    return value.get<std::uint64_t>();
}

struct Segment {
    std::uint64_t sample_start = 0;
    std::uint64_t header_bytes = 0;
    std::optional<double> frequency_hz;
};

// The first capture segment, whose samples are read; later segments continue
// the data and may not put header bytes between the samples.
Segment first_segment(const Json& meta, const std::filesystem::path& file) {
    Segment first;
    if (!meta.contains("captures")) {
        return first;
    }
    if (!meta["captures"].is_array()) {
        throw CaptureError(file, "captures must be an array of capture segments, not " + excerpt(meta["captures"]));
    }
    const Json& captures = meta["captures"];
    for (std::size_t k = 0; k < captures.size(); ++k) {
        const Json& segment = captures[k];
        if (!segment.is_object()) {
            throw CaptureError(file, "capture segment " + std::to_string(k) + " is not an object");
        }
        const std::uint64_t header_bytes = whole_number(segment, "core:header_bytes", 0, file);
        const std::uint64_t sample_start = whole_number(segment, "core:sample_start", 0, file);
        if (k == 0) {
            first.sample_start = sample_start;
            first.header_bytes = header_bytes;
            if (segment.contains("core:frequency")) {
                // The centre decides where --station tunes: a value that is
                // not a number is an error, not an absent centre.
                if (!segment["core:frequency"].is_number()) {
                    throw CaptureError(
                        file, "core:frequency must be a number of Hz, not " + excerpt(segment["core:frequency"]));
                }
                first.frequency_hz = segment["core:frequency"].get<double>();
            }
        } else if (header_bytes != 0) {
            throw CaptureError(file, "capture segment " + std::to_string(k) +
                                         " has core:header_bytes; fmana reads header bytes before the first "
                                         "segment only");
        }
    }
    return first;
}

}  // namespace

SigmfPaths sigmf_paths(const std::filesystem::path& path) {
    std::filesystem::path stem = path;
    const std::string extension = path.extension().string();
    if (extension == ".sigmf-meta" || extension == ".sigmf-data" || extension == ".sigmf") {
        stem.replace_extension();
    }
    SigmfPaths paths{stem, stem};
    paths.meta += ".sigmf-meta";
    paths.data += ".sigmf-data";
    return paths;
}

WriteReport write_sigmf(PendingFiles& files, const std::filesystem::path& path, const IqCapture& capture,
                        SampleType type) {
    const SigmfPaths paths = sigmf_paths(path);
    detail::check_rate(paths.meta, capture.rate_hz);
    if (capture.center_frequency_hz && !std::isfinite(*capture.center_frequency_hz)) {
        throw CaptureError(paths.meta, "centre frequency is not a number");
    }
    WriteReport report;
    const std::vector<std::uint8_t> bytes = detail::encode_samples(paths.data, capture.samples, type, report);

    Json meta;
    meta["global"]["core:datatype"] = std::string(sigmf_datatype(type));
    meta["global"]["core:sample_rate"] = capture.rate_hz;
    meta["global"]["core:version"] = kSigmfVersion;
    meta["global"]["core:recorder"] = "fmana";
    if (!capture.description.empty()) {
        meta["global"]["core:description"] = capture.description;
    }
    Json segment;
    segment["core:sample_start"] = 0;
    if (capture.center_frequency_hz) {
        segment["core:frequency"] = *capture.center_frequency_hz;
    }
    meta["captures"] = Json::array({segment});
    meta["annotations"] = Json::array();
    const std::string text = meta.dump(2) + "\n";

    // Both files go to temporary names first; the data is renamed before the
    // meta file, so a reader never sees a meta file without its data.
    files.write(paths.data, detail::as_text(bytes));
    files.write(paths.meta, text);
    return report;
}

WriteReport write_sigmf(const std::filesystem::path& path, const IqCapture& capture, SampleType type) {
    PendingFiles files;
    const WriteReport report = write_sigmf(files, path, capture, type);
    files.commit();
    return report;
}

detail::SigmfLayout detail::sigmf_layout(const std::filesystem::path& path) {
    const SigmfPaths paths = sigmf_paths(path);
    const Json meta = parse_meta(paths.meta);
    const Json& global = meta["global"];

    if (!global.contains("core:version") || !global["core:version"].is_string()) {
        throw CaptureError(paths.meta, "core:version is missing or not a string");
    }
    if (!global.contains("core:datatype") || !global["core:datatype"].is_string()) {
        throw CaptureError(paths.meta, "core:datatype is missing or not a string");
    }
    const std::string datatype = global["core:datatype"].get<std::string>();
    // Only the names SigMF defines: little-endian cf32/ci16, ci8 and cu8.
    const std::optional<SampleType> type = parse_sample_type(datatype);
    if (!type || datatype != sigmf_datatype(*type)) {
        throw CaptureError(paths.meta,
                           "unknown datatype '" + datatype + "' (fmana reads cf32_le, ci16_le, ci8 and cu8)");
    }
    if (!global.contains("core:sample_rate")) {
        throw CaptureError(paths.meta, "core:sample_rate is missing");
    }
    if (!global["core:sample_rate"].is_number()) {
        throw CaptureError(paths.meta, "core:sample_rate is not a number");
    }
    // Several channels interleave their samples in the data file; read as
    // one channel they would be garbage.
    const std::uint64_t channels = whole_number(global, "core:num_channels", 1, paths.meta);
    if (channels != 1) {
        throw CaptureError(paths.meta, "core:num_channels is " + std::to_string(channels) +
                                           "; fmana reads single-channel recordings only");
    }
    SigmfLayout layout;
    layout.data = paths.data;
    layout.type = *type;
    layout.rate_hz = global["core:sample_rate"].get<double>();
    detail::check_rate(paths.meta, layout.rate_hz);
    if (global.contains("core:description") && global["core:description"].is_string()) {
        layout.description = global["core:description"].get<std::string>();
    }
    const Segment first = first_segment(meta, paths.meta);
    layout.center_frequency_hz = first.frequency_hz;
    // The first segment's header bytes precede its samples, which begin at
    // sample sample_start of the data (header bytes not counted).
    const std::uint64_t pair = sample_bytes(*type);
    if (first.sample_start > (std::numeric_limits<std::uint64_t>::max() - first.header_bytes) / pair) {
        throw CaptureError(paths.meta, "core:sample_start " + std::to_string(first.sample_start) + " is too large");
    }
    layout.offset_bytes = first.header_bytes + first.sample_start * pair;
    std::error_code no_size;
    const std::uintmax_t data_bytes = std::filesystem::file_size(paths.data, no_size);
    if (!no_size && layout.offset_bytes > 0 && layout.offset_bytes >= data_bytes) {
        throw CaptureError(paths.meta, "core:sample_start " + std::to_string(first.sample_start) + " and " +
                                           "core:header_bytes " + std::to_string(first.header_bytes) +
                                           " point past the end of the data (" + std::to_string(data_bytes) +
                                           " bytes)");
    }
    return layout;
}

IqCapture read_sigmf(const std::filesystem::path& path, ReadLimit limit) {
    const detail::SigmfLayout layout = detail::sigmf_layout(path);
    IqCapture capture;
    capture.rate_hz = layout.rate_hz;
    capture.description = layout.description;
    capture.center_frequency_hz = layout.center_frequency_hz;
    capture.samples =
        detail::read_samples(layout.data, layout.type, layout.offset_bytes, limit, capture.available_samples);
    return capture;
}

}  // namespace fmana::io
