// fmana demo: synthesises the standard test capture in memory and runs every
// analysis fmana has on it, printing a readable report.
#include "commands.hpp"
#include "report.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fmana::cli {
namespace {

constexpr double kDuration_s = 1.0;

struct DemoCapture {
    synth::Capture capture;
    std::vector<double> i;
    std::vector<double> q;
};

DemoCapture make_capture() {
    DemoCapture demo{synth::generate_capture(synth::default_multiplex_spec(), synth::FmModulatorSpec{}, kDuration_s),
                     {},
                     {}};
    demo.i.reserve(demo.capture.iq.size());
    demo.q.reserve(demo.capture.iq.size());
    for (const auto& x : demo.capture.iq) {
        demo.i.push_back(x.real());
        demo.q.push_back(x.imag());
    }
    return demo;
}

std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

std::vector<Figure> truth_figures(const synth::GroundTruth& truth) {
    return {
        {"peak deviation", "peak_deviation_hz", truth.peak_deviation_hz, "Hz", 1},
        {"RMS deviation", "rms_deviation_hz", truth.rms_deviation_hz, "Hz", 1},
        {"pilot deviation", "pilot_deviation_hz", truth.pilot_deviation_hz, "Hz", 1},
        {"RDS injection", "rds_deviation_hz", truth.rds_deviation_hz, "Hz", 1},
        {"carrier offset", "carrier_offset_hz", truth.carrier_offset_hz, "Hz", 1},
    };
}

void print_capture(const DemoCapture& demo, std::size_t analysed) {
    const synth::GroundTruth& truth = demo.capture.truth;
    const synth::RdsProgram program = synth::default_multiplex_spec().rds.program;
    std::cout << "Test capture (synthesised in memory)\n"
              << "  " << fixed(demo.capture.rate_hz, 0) << " Hz complex baseband, " << demo.capture.iq.size()
              << " samples (" << fixed(kDuration_s, 3) << " s); each analysis uses the first " << analysed
              << " samples (" << fixed(static_cast<double>(analysed) / demo.capture.rate_hz * 1000.0, 1)
              << " ms)\n"
              << "  stereo multiplex: 1 kHz tone in the left channel, 19 kHz pilot, RDS on 57 kHz\n"
              << "  RDS: PI " << std::hex << std::uppercase << program.pi << std::dec << ", PS \"" << program.ps
              << "\", RadioText \"" << program.radiotext << "\"\n";
    std::cout << '\n';
    print_section(std::cout, "Generator ground truth", truth_figures(truth));
    std::cout << '\n';
}

int run_demo(bool json) {
    const DemoCapture demo = make_capture();
    const std::size_t analysed = std::min<std::size_t>(demo.capture.iq.size(), FMANA_MAX_INPUT_SAMPLES);

    Engine engine;
    char version[FMANA_VERSION_BYTES + 1] = {};
    int version_length = 0;
    engine.get_api_version(version, &version_length);

    ParamStruct params;
    engine.setting_param_default(&params);
    InputDataStruct in{static_cast<double>(demo.capture.iq.size()), demo.capture.rate_hz, 0.0,
                       const_cast<double*>(demo.i.data()), const_cast<double*>(demo.q.data())};

    auto rf_res = std::make_unique<FmAnaRes>();
    const int rf_code = engine.fm_vsa_rf_analysis(rf_res.get(), &in, &params);
    auto demod_res = std::make_unique<FmAnaRes>();
    const int demod_code = engine.fm_vsa_fmdemod_spectrum(demod_res.get(), &in, &params);

    if (json) {
        nlohmann::ordered_json out;
        out["version"] = version;
        out["capture"] = {{"rate_hz", demo.capture.rate_hz},
                          {"samples", demo.capture.iq.size()},
                          {"analysed_samples", analysed},
                          {"truth", figures_json(truth_figures(demo.capture.truth))}};
        out["rf"] = rf_code == 0 ? figures_json(rf_figures(rf_res->rf)) : nlohmann::ordered_json(rf_res->message);
        out["demod"] =
            demod_code == 0 ? figures_json(demod_figures(demod_res->demod)) : nlohmann::ordered_json(demod_res->message);
        std::cout << out.dump(2) << '\n';
    } else {
        std::cout << "fmana demo: analysis of an embedded test capture\n"
                  << "library " << version << "\n\n";
        print_capture(demo, analysed);
        if (rf_code == 0) {
            print_section(std::cout, "RF spectrum and power (fm_vsa_rf_analysis)", rf_figures(rf_res->rf));
            std::cout << "  spectrum: " << fixed(rf_res->rfSpectrum.points, 0) << " points, RBW "
                      << fixed(rf_res->rfSpectrum.summary.rbw_hz, 0) << " Hz\n\n";
        } else {
            std::cout << "RF analysis failed (" << rf_code << "): " << rf_res->message << "\n\n";
        }
        if (demod_code == 0) {
            print_section(std::cout, "FM demodulation (fm_vsa_fmdemod_spectrum)", demod_figures(demod_res->demod));
            std::cout << "  multiplex: " << fixed(demod_res->multiplex.count, 0) << " samples at "
                      << fixed(demod_res->multiplex.rate, 0) << " Hz; spectrum "
                      << fixed(demod_res->mainSpectrum.points, 0) << " points from 0 Hz\n";
        } else {
            std::cout << "FM demodulation failed (" << demod_code << "): " << demod_res->message << '\n';
        }
    }
    return rf_code == 0 && demod_code == 0 ? 0 : 1;
}

}  // namespace

void add_demo_command(CLI::App& app) {
    auto* cmd = app.add_subcommand("demo", "Analyse a synthesised standard test capture and print a report");
    auto json = std::make_shared<bool>(false);
    cmd->add_flag("--json", *json, "Print JSON instead of a readable report");
    cmd->callback([json] {
        const int code = run_demo(*json);
        if (code != 0) {
            throw CLI::RuntimeError(code);
        }
    });
}

}  // namespace fmana::cli
