// fmana analyze CAPTURE [--rf] [--demod] [--json]: the RF figures and the
// deviation statistics of a capture file. One engine call takes at most 65536
// samples, so a longer capture is analysed from its start and the report
// says how many samples were used.
#include "commands.hpp"
#include "report.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iomanip>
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

// The first samples of a capture as the two arrays of an InputDataStruct.
struct LoadedCapture {
    double rate_hz = 0.0;
    std::size_t total = 0;
    std::vector<double> i;
    std::vector<double> q;
};

LoadedCapture load(const AnalyzeOptions& options) {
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
    LoadedCapture loaded;
    loaded.rate_hz = capture.rate_hz;
    loaded.total = capture.samples.size();
    const std::size_t used = std::min<std::size_t>(loaded.total, FMANA_MAX_INPUT_SAMPLES);
    loaded.i.reserve(used);
    loaded.q.reserve(used);
    for (std::size_t k = 0; k < used; ++k) {
        loaded.i.push_back(capture.samples[k].real());
        loaded.q.push_back(capture.samples[k].imag());
    }
    return loaded;
}

// The outcome of one export: its figures, or its failure message.
struct Analysis {
    bool ok = false;
    std::string message;
    std::vector<Figure> figures;
};

using Entry = int (Engine::*)(FmAnaRes*, InputDataStruct*, ParamStruct*) noexcept;

template <typename Figures>
Analysis analyse(Engine& engine, LoadedCapture& capture, Entry entry, Figures figures_of) {
    auto res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(params.get());
    InputDataStruct in{static_cast<double>(capture.i.size()), capture.rate_hz, 0.0, capture.i.data(), capture.q.data()};
    Analysis analysis;
    const int code = (engine.*entry)(res.get(), &in, params.get());
    analysis.ok = code == 0;
    if (analysis.ok) {
        analysis.figures = figures_of(*res);
    } else {
        analysis.message = "error " + std::to_string(code) + ": " + std::string(res->message);
    }
    return analysis;
}

std::vector<Figure> rf_report(const FmAnaRes& res) {
    std::vector<Figure> figures = rf_figures(res.rf);
    figures.push_back({"resolution bandwidth", "rbw_hz", res.rfSpectrum.summary.rbw_hz, "Hz", 1});
    figures.push_back({"spectrum points", "spectrum_points", res.rfSpectrum.summary.points, "", 0});
    return figures;
}

std::vector<Figure> demod_report(const FmAnaRes& res) {
    std::vector<Figure> figures = demod_figures(res.demod);
    figures.push_back({"multiplex samples", "multiplex_samples", res.multiplex.count, "", 0});
    figures.push_back({"multiplex rate", "multiplex_rate_hz", res.multiplex.rate, "Hz", 1});
    return figures;
}

void print_text(const AnalyzeOptions& options, const LoadedCapture& capture, const std::optional<Analysis>& rf,
                const std::optional<Analysis>& demod) {
    const std::size_t used = capture.i.size();
    std::cout << "Capture " << options.path << '\n'
              << "  sampling rate " << std::fixed << std::setprecision(1) << capture.rate_hz << " Hz, " << capture.total
              << " samples\n"
              << "  analysed: samples 1.." << used << " (" << std::setprecision(2)
              << static_cast<double>(used) / capture.rate_hz * 1000.0 << " ms)";
    if (used < capture.total) {
        std::cout << "; one analysis takes at most " << FMANA_MAX_INPUT_SAMPLES << " samples";
    }
    std::cout << "\n\n";
    const auto section = [](std::string_view title, const Analysis& analysis) {
        if (analysis.ok) {
            print_section(std::cout, title, analysis.figures);
        } else {
            std::cout << title << "\n  " << analysis.message << '\n';
        }
        std::cout << '\n';
    };
    if (rf) {
        section("RF spectrum", *rf);
    }
    if (demod) {
        section("FM deviation", *demod);
    }
}

void print_json(const AnalyzeOptions& options, const LoadedCapture& capture, const std::optional<Analysis>& rf,
                const std::optional<Analysis>& demod) {
    nlohmann::ordered_json json = {{"file", options.path},
                                   {"rate_hz", capture.rate_hz},
                                   {"samples_total", capture.total},
                                   {"samples_used", capture.i.size()}};
    const auto entry = [](const Analysis& analysis) {
        return analysis.ok ? figures_json(analysis.figures) : nlohmann::ordered_json({{"error", analysis.message}});
    };
    if (rf) {
        json["rf"] = entry(*rf);
    }
    if (demod) {
        json["demod"] = entry(*demod);
    }
    std::cout << json.dump(2) << '\n';
}

void run_analyze(const AnalyzeOptions& options) {
    LoadedCapture capture = load(options);
    if (capture.i.empty()) {
        throw std::runtime_error(options.path + ": the capture holds no samples");
    }
    const bool both = !options.rf && !options.demod;
    Engine engine;
    std::optional<Analysis> rf;
    std::optional<Analysis> demod;
    if (options.rf || both) {
        rf = analyse(engine, capture, &Engine::fm_vsa_rf_analysis, rf_report);
    }
    if (options.demod || both) {
        demod = analyse(engine, capture, &Engine::fm_vsa_fmdemod_spectrum, demod_report);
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
