// SPDX-License-Identifier: Apache-2.0
// fmana analyze CAPTURE [--rf] [--demod] [--stereo] [--json]: the RF figures,
// the deviation statistics and the programme (pilot, RDS subcarrier, stereo
// or mono audio figures and crosstalk) of a capture file; all three unless
// some are asked for. One engine call takes at most 65536
// samples, so a longer capture is analysed from its start, only that much of
// it is read, and the report says how many samples were used.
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

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fmana::cli {
namespace {

struct AnalyzeOptions {
    std::string path;
    bool rf = false;
    bool demod = false;
    bool stereo = false;
    bool json = false;
    std::string raw_type;
    std::optional<double> raw_rate_hz;
};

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

IqBlock load(const AnalyzeOptions& options) {
    std::optional<io::SampleType> type;
    if (!options.raw_type.empty()) {
        type = io::parse_sample_type(options.raw_type);
        if (!type) {
            throw std::runtime_error("unknown sample type '" + options.raw_type + "' (cf32, ci16, cu8)");
        }
    }
    // Only what one analysis takes is read.
    const io::ReadLimit limit{FMANA_MAX_INPUT_SAMPLES, true};
    const io::IqCapture capture = io::read_capture(options.path, type, options.raw_rate_hz, limit);
    IqBlock block = first_block(capture.samples, capture.rate_hz);
    block.total = capture.available_samples;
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
    std::optional<Analysis> rf;
    std::optional<Analysis> demod;
    std::optional<ProgrammeAnalysis> programme;
};

void print_text(const AnalyzeOptions& options, const IqBlock& capture, const Reports& reports) {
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

void print_json(const AnalyzeOptions& options, const IqBlock& capture, const Reports& reports) {
    nlohmann::ordered_json json = {
        {"file", options.path},
        {"rate_hz", capture.rate_hz},
        {"samples_total", capture.total ? nlohmann::ordered_json(*capture.total) : nlohmann::ordered_json(nullptr)},
        {"samples_used", capture.i.size()}};
    if (reports.rf) {
        json["rf"] = analysis_json(*reports.rf);
    }
    if (reports.demod) {
        json["demod"] = analysis_json(*reports.demod);
    }
    if (reports.programme) {
        json["stereo"] = programme_json(*reports.programme);
    }
    std::cout << json.dump(2) << '\n';
}

void run_analyze(const AnalyzeOptions& options) {
    IqBlock capture = load(options);
    if (capture.i.empty()) {
        throw std::runtime_error(options.path + ": the capture holds no samples");
    }
    const bool all = !options.rf && !options.demod && !options.stereo;
    Engine engine;
    Reports reports;
    if (options.rf || all) {
        reports.rf = analyse_rf(engine, capture);
    }
    if (options.demod || all) {
        reports.demod = analyse_demod(engine, capture);
    }
    if (options.stereo || all) {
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
    cmd->add_option("capture", options->path, "SigMF, WAV (I and Q channels) or raw I/Q capture")->required();
    cmd->add_flag("--rf", options->rf, "RF spectrum figures (occupied bandwidth, powers, mean frequency)");
    cmd->add_flag("--demod", options->demod, "FM deviation statistics of the demodulated signal");
    cmd->add_flag("--stereo", options->stereo,
                  "Pilot and RDS subcarrier, stereo or mono audio figures (tones, SNR, SINAD, THD) and crosstalk");
    cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    cmd->add_option("--type", options->raw_type,
                    "Sample type of a raw capture: cf32, ci16, cu8 (not for SigMF or WAV)");
    cmd->add_option("--rate", options->raw_rate_hz, "Sampling rate of a raw capture, Hz (not for SigMF or WAV)");
    cmd->callback([options] { run_analyze(*options); });
}

}  // namespace fmana::cli
