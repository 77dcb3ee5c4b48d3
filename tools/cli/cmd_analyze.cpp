// fmana analyze CAPTURE [--rf] [--demod] [--json]: the RF figures and the
// deviation statistics of a capture file. One engine call takes at most 65536
// samples, so a longer capture is analysed from its start and the report
// says how many samples were used.
#include "commands.hpp"
#include "iq_analysis.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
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
    bool json = false;
    std::string raw_type;
    double raw_rate_hz = 0.0;
};

IqBlock load(const AnalyzeOptions& options) {
    std::optional<io::SampleType> type;
    if (!options.raw_type.empty()) {
        type = io::parse_sample_type(options.raw_type);
        if (!type) {
            throw std::runtime_error("unknown sample type '" + options.raw_type + "' (cf32, ci16, cu8)");
        }
    }
    std::optional<double> rate;
    if (options.raw_rate_hz > 0.0) {
        rate = options.raw_rate_hz;
    }
    const io::IqCapture capture = io::read_capture(options.path, type, rate);
    return first_block(capture.samples, capture.rate_hz);
}

void print_text(const AnalyzeOptions& options, const IqBlock& capture, const std::optional<Analysis>& rf,
                const std::optional<Analysis>& demod) {
    const std::size_t used = capture.i.size();
    std::cout << "Capture " << options.path << '\n'
              << "  sampling rate " << fixed_text(capture.rate_hz, 1) << " Hz, " << capture.total << " samples\n"
              << "  analysed: samples 1.." << used << " ("
              << fixed_text(static_cast<double>(used) / capture.rate_hz * 1000.0, 2) << " ms)";
    if (used < capture.total) {
        std::cout << "; one analysis takes at most " << FMANA_MAX_INPUT_SAMPLES << " samples";
    }
    std::cout << "\n\n";
    if (rf) {
        print_analysis(std::cout, "RF spectrum", *rf);
    }
    if (demod) {
        print_analysis(std::cout, "FM deviation", *demod);
    }
}

void print_json(const AnalyzeOptions& options, const IqBlock& capture, const std::optional<Analysis>& rf,
                const std::optional<Analysis>& demod) {
    nlohmann::ordered_json json = {{"file", options.path},
                                   {"rate_hz", capture.rate_hz},
                                   {"samples_total", capture.total},
                                   {"samples_used", capture.i.size()}};
    if (rf) {
        json["rf"] = analysis_json(*rf);
    }
    if (demod) {
        json["demod"] = analysis_json(*demod);
    }
    std::cout << json.dump(2) << '\n';
}

void run_analyze(const AnalyzeOptions& options) {
    IqBlock capture = load(options);
    if (capture.i.empty()) {
        throw std::runtime_error(options.path + ": the capture holds no samples");
    }
    const bool both = !options.rf && !options.demod;
    Engine engine;
    std::optional<Analysis> rf;
    std::optional<Analysis> demod;
    if (options.rf || both) {
        rf = analyse_rf(engine, capture);
    }
    if (options.demod || both) {
        demod = analyse_demod(engine, capture);
    }
    if (options.json) {
        print_json(options, capture, rf, demod);
    } else {
        print_text(options, capture, rf, demod);
    }
    if ((rf && !rf->ok) || (demod && !demod->ok)) {
        throw std::runtime_error("analysis failed");
    }
}

}  // namespace

void add_analyze_command(CLI::App& app) {
    auto options = std::make_shared<AnalyzeOptions>();
    auto* cmd = app.add_subcommand("analyze", "RF figures and FM deviation of a capture file");
    cmd->add_option("capture", options->path, "SigMF, WAV (I and Q channels) or raw I/Q capture")->required();
    cmd->add_flag("--rf", options->rf, "RF spectrum figures (occupied bandwidth, powers, mean frequency)");
    cmd->add_flag("--demod", options->demod, "FM deviation statistics of the demodulated signal");
    cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    cmd->add_option("--type", options->raw_type, "Sample type of a raw capture: cf32, ci16, cu8");
    cmd->add_option("--rate", options->raw_rate_hz, "Sampling rate of a raw capture, Hz");
    cmd->callback([options] { run_analyze(*options); });
}

}  // namespace fmana::cli
