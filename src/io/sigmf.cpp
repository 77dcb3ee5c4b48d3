// SigMF recordings: the .sigmf-meta JSON file (global core:datatype,
// core:sample_rate, core:version; one capture segment) and the .sigmf-data
// samples.
#include "atomic_file.hpp"
#include "samples.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace fmana::io {
namespace {

constexpr const char* kSigmfVersion = "1.0.0";

using Json = nlohmann::ordered_json;

Json parse_meta(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = detail::read_file(file);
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

WriteReport write_sigmf(const std::filesystem::path& path, const IqCapture& capture, SampleType type) {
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
    detail::AtomicFile data_file(paths.data);
    detail::AtomicFile meta_file(paths.meta);
    {
        std::ofstream data(data_file.temporary(), std::ios::binary | std::ios::trunc);
        data.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        data.close();
        if (!data) {
            throw CaptureError(paths.data, "cannot write");
        }
        std::ofstream out(meta_file.temporary(), std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            throw CaptureError(paths.meta, "cannot write");
        }
    }
    data_file.commit();
    meta_file.commit();
    return report;
}

IqCapture read_sigmf(const std::filesystem::path& path) {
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
    // Only the names SigMF defines: little-endian cf32/ci16 and cu8.
    const std::optional<SampleType> type = parse_sample_type(datatype);
    if (!type || datatype != sigmf_datatype(*type)) {
        throw CaptureError(paths.meta, "unknown datatype '" + datatype + "' (fmana reads cf32_le, ci16_le and cu8)");
    }
    if (!global.contains("core:sample_rate")) {
        throw CaptureError(paths.meta, "core:sample_rate is missing");
    }
    if (!global["core:sample_rate"].is_number()) {
        throw CaptureError(paths.meta, "core:sample_rate is not a number");
    }
    IqCapture capture;
    capture.rate_hz = global["core:sample_rate"].get<double>();
    detail::check_rate(paths.meta, capture.rate_hz);
    if (global.contains("core:description") && global["core:description"].is_string()) {
        capture.description = global["core:description"].get<std::string>();
    }
    if (meta.contains("captures") && meta["captures"].is_array() && !meta["captures"].empty()) {
        const Json& first = meta["captures"][0];
        if (first.is_object() && first.contains("core:frequency") && first["core:frequency"].is_number()) {
            capture.center_frequency_hz = first["core:frequency"].get<double>();
        }
    }
    capture.samples = detail::decode_samples(paths.data, detail::read_file(paths.data), *type);
    return capture;
}

}  // namespace fmana::io
