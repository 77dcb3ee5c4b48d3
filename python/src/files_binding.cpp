// SPDX-License-Identifier: Apache-2.0
// Capture files and the streaming whole-recording analysis for Python.
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <fmana/capture.hpp>
#include <fmana/stream.hpp>

#include "bindings.hpp"

namespace fmana::python {
namespace {

std::optional<io::SampleType> sample_type_named(const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    const auto type = io::parse_sample_type(*name);
    if (!type) {
        throw std::invalid_argument("unknown sample type '" + *name + "' (cf32, ci16, cs16, ci8, cs8 or cu8)");
    }
    return type;
}

py::object optional_float(const std::optional<double>& value) {
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// The PS as text: printable ASCII as sent, any other byte of the RDS
// character set as U+FFFD (the CLI's report gives the whole set).
std::string ps_text(const std::array<std::uint8_t, 8>& chars) {
    std::string text;
    for (const std::uint8_t c : chars) {
        text += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
    }
    return text;
}

py::tuple read_capture(const std::filesystem::path& path, const std::optional<std::string>& raw_type,
                       const std::optional<double>& rate_hz) {
    const auto type = sample_type_named(raw_type);
    io::IqCapture capture;
    {
        py::gil_scoped_release unlocked;
        capture = io::read_capture(path, type, rate_hz);
    }
    py::array_t<std::complex<double>> samples(static_cast<py::ssize_t>(capture.samples.size()), capture.samples.data());
    py::dict info;
    info["rate_hz"] = capture.rate_hz;
    info["center_frequency_hz"] = optional_float(capture.center_frequency_hz);
    info["description"] = capture.description;
    info["samples"] = capture.samples.size();
    return py::make_tuple(samples, info);
}

// The per-block series as columns: name -> numpy array.
py::dict block_columns(const std::vector<stream::BlockFigures>& blocks) {
    const auto n = static_cast<py::ssize_t>(blocks.size());
    py::dict columns;
    const auto column = [&](const char* name, auto member) {
        py::array_t<double> values(n);
        auto* out = values.mutable_data();
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            out[k] = static_cast<double>(blocks[k].*member);
        }
        columns[name] = values;
    };
    const auto flags = [&](const char* name, bool stream::BlockFigures::*member) {
        py::array_t<bool> values(n);
        auto* out = values.mutable_data();
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            out[k] = blocks[k].*member;
        }
        columns[name] = values;
    };
    using B = stream::BlockFigures;
    column("start_s", &B::start_s);
    column("duration_s", &B::duration_s);
    column("carrier_offset_hz", &B::carrier_offset_hz);
    column("peak_positive_hz", &B::peak_positive_hz);
    column("peak_negative_hz", &B::peak_negative_hz);
    column("true_peak_hz", &B::true_peak_hz);
    column("rms_deviation_hz", &B::rms_deviation_hz);
    column("channel_power_db", &B::channel_power_db);
    column("adjacent_power_db", &B::adjacent_power_db);
    flags("subcarriers_measured", &B::subcarriers_measured);
    flags("stereo", &B::pilot_present);
    column("pilot_deviation_hz", &B::pilot_deviation_hz);
    column("pilot_offset_hz", &B::pilot_offset_hz);
    flags("rds", &B::rds_present);
    column("rds_deviation_hz", &B::rds_deviation_hz);
    column("pilot_rds_phase_deg", &B::pilot_rds_phase_deg);
    column("left_level_db", &B::left_level_db);
    column("right_level_db", &B::right_level_db);
    const auto counts = [&](const char* name, std::uint64_t stream::BlockFigures::*member) {
        py::array_t<std::uint64_t> values(n);
        auto* out = values.mutable_data();
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            out[k] = blocks[k].*member;
        }
        columns[name] = values;
    };
    counts("rds_blocks_sent", &B::rds_blocks_sent);
    counts("rds_blocks_received", &B::rds_blocks_received);
    column("rds_block_error_rate", &B::rds_block_error_rate);  // NaN: no RDS decoded yet
    return columns;
}

py::dict summary_of(const stream::RecordingReport& report) {
    const stream::RecordingFigures& f = report.figures;
    py::dict d;
    d["format"] = report.source.capture.format;
    d["rate_hz"] = report.source.capture.rate_hz;
    d["center_frequency_hz"] = optional_float(report.source.capture.center_frequency_hz);
    d["tuning_offset_hz"] = report.source.tuning_offset_hz;
    d["rate_converted"] = report.source.rate_converted;
    d["channel_bw_hz"] = report.source.channel_bw_hz;
    d["blocks"] = f.blocks;
    d["duration_s"] = f.duration_s;
    d["sample_peak_hz"] = f.sample_peak_hz;
    d["true_peak_hz"] = f.true_peak_hz;
    d["rms_deviation_hz"] = f.rms_deviation_hz;
    d["carrier_offset_hz"] = f.carrier_offset_hz;
    d["channel_power_db"] = f.channel_power_db;
    d["adjacent_power_db"] = f.adjacent_power_db;
    d["percent_above_75khz"] = f.percent_above_75khz;
    d["exceeded_0_1_percent_hz"] = f.exceeded_0_1_percent_hz;
    d["exceeded_1_percent_hz"] = f.exceeded_1_percent_hz;
    d["exceeded_10_percent_hz"] = f.exceeded_10_percent_hz;
    d["mpx_power_max_dbr"] = f.mpx_power_max_dbr;
    d["stereo_percent"] = f.stereo_percent;
    d["pilot_deviation_hz"] = f.pilot_deviation_hz;
    d["pilot_injection_percent"] = f.pilot_injection_percent;
    d["pilot_frequency_error_hz"] = f.pilot_frequency_error_hz;
    d["rds_percent"] = f.rds_percent;
    d["rds_deviation_hz"] = f.rds_deviation_hz;
    d["pilot_rds_phase_deg"] = f.pilot_rds_phase_deg;
    d["rds_blocks_sent"] = f.rds_blocks_sent;
    d["rds_blocks_received"] = f.rds_blocks_received;
    d["rds_block_error_rate"] =
        std::isfinite(f.rds_block_error_rate) ? py::object(py::float_(f.rds_block_error_rate)) : py::object(py::none());
    d["rds_pi"] = f.rds_pi ? py::object(py::int_(*f.rds_pi)) : py::object(py::none());
    d["rds_ps"] = f.rds_ps ? py::object(py::str(ps_text(*f.rds_ps))) : py::object(py::none());
    d["histogram_bin_hz"] = stream::kHistogramBin_hz;
    d["histogram"] = py::array_t<std::uint64_t>(static_cast<py::ssize_t>(f.histogram.size()), f.histogram.data());
    py::list power;
    for (const stream::MpxPowerWindow& w : f.mpx_power) {
        py::dict window;
        window["start_s"] = w.start_s;
        window["duration_s"] = w.duration_s;
        window["power_dbr"] = w.power_dbr;
        power.append(window);
    }
    d["mpx_power"] = power;
    return d;
}

py::tuple analyze_recording(const std::filesystem::path& path, const std::optional<double>& station_hz,
                            const std::optional<double>& offset_hz, const std::optional<std::string>& raw_type,
                            const std::optional<double>& rate_hz, unsigned threads,
                            const std::optional<double>& channel_bw_hz) {
    stream::SourceOptions options;
    options.raw_type = sample_type_named(raw_type);
    options.raw_rate_hz = rate_hz;
    options.station_hz = station_hz;
    options.offset_hz = offset_hz;
    options.channel_bw_hz = channel_bw_hz.value_or(stream::kChannelBandwidth_hz);
    stream::RecordingReport report;
    {
        py::gil_scoped_release unlocked;
        stream::MultiplexBlockSource source(path, options);
        stream::AnalysisOptions analysis;
        analysis.threads = threads == 0 ? 1U : threads;
        report = stream::analyze_recording(source, analysis);
    }
    return py::make_tuple(summary_of(report), block_columns(report.blocks));
}

}  // namespace

void add_files(py::module_& m) {
    py::register_exception<io::CaptureError>(m, "CaptureError", PyExc_RuntimeError);
    m.def("read_capture", &read_capture, py::arg("path"), py::arg("raw_type") = py::none(),
          py::arg("rate_hz") = py::none());
    m.def("analyze_recording", &analyze_recording, py::arg("path"), py::arg("station_hz") = py::none(),
          py::arg("offset_hz") = py::none(), py::arg("raw_type") = py::none(), py::arg("rate_hz") = py::none(),
          py::arg("threads") = 1U, py::arg("channel_bw_hz") = py::none());
}

}  // namespace fmana::python
