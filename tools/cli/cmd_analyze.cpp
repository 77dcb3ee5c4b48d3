// SPDX-License-Identifier: Apache-2.0
// fmana analyze CAPTURE [--rf] [--demod] [--stereo] [--recording] [--json]
// [--json-spectra] [--csv FILE] [--station HZ | --offset HZ]: by default the whole recording
// measured as a modulation monitor measures it (deviation peaks and
// distribution, MPX power, pilot and RDS; see fmana/stream.hpp), followed by
// the RF figures, the deviation statistics and the programme (pilot, RDS
// subcarrier, stereo or mono audio figures and crosstalk) of its first
// block. --rf, --demod and --stereo ask for those first-block sections
// alone, --recording for the whole recording alone. One engine call takes
// at most 65536 samples, so the first-block sections read only that much
// and the report says how many samples were used. They analyse the capture
// as it is, unless it is tuned (--station, --offset) or, in the default
// report, has a rate the exports do not take: then they analyse the first
// 65536 samples of the tuned stream at 639375 Hz.
//
// Refused, with a message and exit status 1, rather than reported as figures:
// a sample that is not a finite number (the message names the first, counting
// from 0), and a capture whose analysed samples are all zero: there is no
// signal to measure, and its "figures" (an occupied bandwidth of the whole
// span, powers of -inf dB, NaN percentages) would only mislead. A figure the
// library cannot give for another reason shows as "n/a" (null in JSON).
#include "commands.hpp"
#include "iq_analysis.hpp"
#include "programme_analysis.hpp"
#include "progress_bar.hpp"
#include "recording_report.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>
#include <fmana/stream.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fmana::cli {
namespace {

struct AnalyzeOptions {
    std::string path;
    bool rf = false;
    bool demod = false;
    bool stereo = false;
    bool json = false;
    bool json_spectra = false;
    bool recording = false;
    std::string csv_path;
    std::string raw_type;
    std::optional<double> raw_rate_hz;
    std::optional<double> station_hz;
    std::optional<double> offset_hz;
    unsigned threads = std::max(1U, std::thread::hardware_concurrency());
};

std::optional<io::SampleType> raw_type(const AnalyzeOptions& options) {
    if (options.raw_type.empty()) {
        return std::nullopt;
    }
    const std::optional<io::SampleType> type = io::parse_sample_type(options.raw_type);
    if (!type) {
        throw std::runtime_error("unknown sample type '" + options.raw_type + "' (cf32, ci16, ci8, cu8)");
    }
    return type;
}

stream::SourceOptions source_options(const AnalyzeOptions& options) {
    return {raw_type(options), options.raw_rate_hz, options.station_hz, options.offset_hz};
}

// The rates the exports take (within 1 Hz, as the demodulator allows).
bool export_rate(double rate_hz) {
    return std::abs(rate_hz - 639375.0) <= 1.0 || std::abs(rate_hz - 1278750.0) <= 1.0;
}

// The first sample that is not a finite number, if any.
std::optional<std::size_t> first_non_finite(const IqBlock& block) {
    for (std::size_t n = 0; n < block.i.size(); ++n) {
        if (!std::isfinite(block.i[n]) || !std::isfinite(block.q[n])) {
            return n;
        }
    }
    return std::nullopt;
}

bool all_zero(const IqBlock& block) {
    const auto zero = [](double x) { return x == 0.0; };
    return std::all_of(block.i.begin(), block.i.end(), zero) && std::all_of(block.q.begin(), block.q.end(), zero);
}

// The first block of the tuned stream at 639375 Hz.
IqBlock load_tuned(const AnalyzeOptions& options) {
    stream::IqBlockSource source(options.path, source_options(options));
    stream::IqBlock tuned;
    IqBlock block;
    block.rate_hz = stream::kIqRate_hz;
    if (source.next(tuned)) {
        block.i = std::move(tuned.i);
        block.q = std::move(tuned.q);
    }
    return block;
}

// True when the first-block sections must analyse the tuned stream.
bool needs_tuning(const AnalyzeOptions& options, bool all) {
    if (options.station_hz || options.offset_hz) {
        return true;
    }
    if (!all) {
        return false;
    }
    const io::CaptureStream capture(options.path, raw_type(options), options.raw_rate_hz);
    return !export_rate(capture.info().rate_hz);
}

IqBlock load(const AnalyzeOptions& options, bool tuned) {
    IqBlock block;
    if (tuned) {
        block = load_tuned(options);
    } else {
        // Only what one analysis takes is read.
        const io::ReadLimit limit{FMANA_MAX_INPUT_SAMPLES, true};
        const io::IqCapture capture = io::read_capture(options.path, raw_type(options), options.raw_rate_hz, limit);
        block = first_block(capture.samples, capture.rate_hz);
        block.total = capture.available_samples;
    }
    if (const std::optional<std::size_t> bad = first_non_finite(block)) {
        throw std::runtime_error(options.path + ": sample " + std::to_string(*bad) + " (counting from 0) is not a " +
                                 "finite number (I " + number_text(block.i[*bad]) + ", Q " +
                                 number_text(block.q[*bad]) + "); the analysis needs finite samples");
    }
    if (!block.i.empty() && all_zero(block)) {
        throw std::runtime_error(options.path + ": no signal: all " + std::to_string(block.i.size()) +
                                 " analysed samples are zero");
    }
    return block;
}

// "639375 samples", or "at least 65536 samples" for a device or pipe whose
// length shows only by reading it to the end.
std::string total_text(const IqBlock& block) {
    return block.total ? std::to_string(*block.total) + " samples"
                       : "at least " + std::to_string(block.i.size()) + " samples";
}

// What one run measured.
struct Reports {
    std::optional<stream::RecordingReport> recording;
    std::optional<Analysis> rf;
    std::optional<Analysis> demod;
    std::optional<ProgrammeAnalysis> programme;
};

void print_text(const AnalyzeOptions& options, const IqBlock& capture, const Reports& reports) {
    if (reports.recording) {
        std::cout << "Capture " << options.path << "\n\n";
        print_recording(std::cout, *reports.recording);
        if (capture.i.empty()) {
            return;
        }
        std::cout << "First block\n";
    }
    const std::size_t used = capture.i.size();
    std::cout << "Capture " << options.path << '\n'
              << "  sampling rate " << fixed_text(capture.rate_hz, 1) << " Hz, " << total_text(capture) << "\n"
              << "  analysed: samples 1.." << used << " ("
              << fixed_text(static_cast<double>(used) / capture.rate_hz * 1000.0, 2) << " ms)";
    if (!capture.total || used < *capture.total) {
        std::cout << "; one analysis takes at most " << FMANA_MAX_INPUT_SAMPLES << " samples";
    }
    std::cout << "\n\n";
    if (reports.rf) {
        print_analysis(std::cout, "RF spectrum", *reports.rf);
    }
    if (reports.demod) {
        print_analysis(std::cout, "FM deviation", *reports.demod);
    }
    if (reports.programme) {
        print_programme(std::cout, *reports.programme);
    }
}

// The first block's spectra behind its figures, for pictures.
nlohmann::ordered_json spectra_json(const Reports& reports) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (reports.rf && reports.rf->spectra) {
        json["rf"] = *reports.rf->spectra;
    }
    if (reports.demod && reports.demod->spectra) {
        json["multiplex"] = *reports.demod->spectra;
    }
    if (reports.programme && reports.programme->ok) {
        json["audio"] = programme_spectra_json(*reports.programme);
    }
    return json;
}

void print_json(const AnalyzeOptions& options, const IqBlock& capture, const Reports& reports) {
    nlohmann::ordered_json json = {{"file", options.path}};
    if (reports.recording) {
        json["recording"] = recording_json(*reports.recording);
    }
    if (!capture.i.empty()) {
        json["rate_hz"] = capture.rate_hz;
        json["samples_total"] =
            capture.total ? nlohmann::ordered_json(*capture.total) : nlohmann::ordered_json(nullptr);
        json["samples_used"] = capture.i.size();
    }
    if (reports.rf) {
        json["rf"] = analysis_json(*reports.rf);
    }
    if (reports.demod) {
        json["demod"] = analysis_json(*reports.demod);
    }
    if (reports.programme) {
        json["stereo"] = programme_json(*reports.programme);
    }
    if (options.json_spectra && !capture.i.empty()) {
        json["spectra"] = spectra_json(reports);
    }
    std::cout << json.dump(2) << '\n';
}

stream::RecordingReport analyse_whole(const AnalyzeOptions& options) {
    stream::MultiplexBlockSource source(options.path, source_options(options));
    ProgressBar bar(stderr_is_terminal());
    stream::AnalysisOptions analysis;
    analysis.threads = options.threads;
    analysis.progress = [&bar](std::optional<double> fraction, double recording_s) {
        bar.update(fraction, recording_s);
    };
    stream::RecordingReport report = stream::analyse_recording(source, analysis);
    bar.finish();
    if (report.blocks.empty()) {
        throw std::runtime_error(options.path + ": too short to demodulate");
    }
    if (!std::isfinite(report.figures.channel_power_db)) {
        throw std::runtime_error(options.path + ": no signal: all samples are zero");
    }
    return report;
}

void write_csv(const AnalyzeOptions& options, const stream::RecordingReport& report) {
    io::PendingFiles files;
    files.write(options.csv_path, recording_csv(report));
    files.commit();
}

void run_analyze(const AnalyzeOptions& options) {
    if (options.threads == 0) {
        throw std::runtime_error("--threads must be at least 1");
    }
    const bool sections = options.rf || options.demod || options.stereo;
    const bool all = !sections && !options.recording;
    const bool whole = options.recording || all;
    if (options.json_spectra && !options.json) {
        throw std::runtime_error("--json-spectra adds the spectra to the JSON report: give --json too");
    }
    if (!options.csv_path.empty() && !whole) {
        throw std::runtime_error(
            "--csv writes the per-block series of the whole recording, which --rf, --demod "
            "and --stereo alone do not measure");
    }
    IqBlock capture;
    if (sections || all) {
        capture = load(options, needs_tuning(options, all));
        if (capture.i.empty()) {
            throw std::runtime_error(options.path + ": the capture holds no samples");
        }
    }
    Engine engine;
    Reports reports;
    if (whole) {
        reports.recording = analyse_whole(options);
        if (!options.csv_path.empty()) {
            write_csv(options, *reports.recording);
        }
    }
    const bool first_block = !capture.i.empty();
    if (first_block && (options.rf || all)) {
        reports.rf = analyse_rf(engine, capture);
    }
    if (first_block && (options.demod || all)) {
        reports.demod = analyse_demod(engine, capture);
    }
    if (first_block && (options.stereo || all)) {
        reports.programme = analyse_programme(engine, capture);
    }
    if (options.json) {
        print_json(options, capture, reports);
    } else {
        print_text(options, capture, reports);
    }
    if ((reports.rf && !reports.rf->ok) || (reports.demod && !reports.demod->ok) ||
        (reports.programme && !reports.programme->ok)) {
        throw std::runtime_error("analysis failed");
    }
}

}  // namespace

void add_analyze_command(CLI::App& app) {
    auto options = std::make_shared<AnalyzeOptions>();
    auto* cmd = app.add_subcommand("analyze", "RF figures, FM deviation, pilot, RDS and audio of a capture file");
    cmd->add_option("capture", options->path, "SigMF, WAV (I and Q channels) or raw I/Q capture, any rate from 200 kHz")
        ->required();
    cmd->add_flag("--rf", options->rf, "RF spectrum figures (occupied bandwidth, powers, mean frequency)");
    cmd->add_flag("--demod", options->demod, "FM deviation statistics of the demodulated signal");
    cmd->add_flag("--stereo", options->stereo,
                  "Pilot and RDS subcarrier, stereo or mono audio figures (tones, SNR, SINAD, THD) and crosstalk");
    cmd->add_flag("--recording", options->recording,
                  "The whole recording alone: deviation peaks and distribution, MPX power, pilot, RDS");
    cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    cmd->add_flag("--json-spectra", options->json_spectra,
                  "Add the first block's RF (with the emission mask), multiplex and audio spectra to the JSON");
    cmd->add_option("--csv", options->csv_path, "Write the whole recording's per-block series to this CSV file");
    cmd->add_option("--station", options->station_hz,
                    "Tune to the station at this frequency, Hz (the capture must state its centre frequency)");
    cmd->add_option("--offset", options->offset_hz, "Tune to the station this far from the capture's centre, Hz");
    cmd->add_option("--threads", options->threads, "Threads measuring blocks (the results do not depend on it)");
    cmd->add_option("--type", options->raw_type,
                    "Sample type of a raw capture: cf32, ci16, ci8, cu8 (not for SigMF or WAV)");
    cmd->add_option("--rate", options->raw_rate_hz, "Sampling rate of a raw capture, Hz (not for SigMF or WAV)");
    cmd->callback([options] { run_analyze(*options); });
}

}  // namespace fmana::cli
