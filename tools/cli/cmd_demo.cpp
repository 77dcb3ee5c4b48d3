// SPDX-License-Identifier: Apache-2.0
// fmana demo: synthesises the standard test capture in memory and runs every
// analysis fmana has on it, printing a readable report.
#include "commands.hpp"
#include "iq_analysis.hpp"
#include "programme_analysis.hpp"
#include "rds_report.hpp"

#include <fmana/engine.hpp>
#include <fmana/synth.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fmana::cli {
namespace {

constexpr double kDuration_s = 1.0;

std::vector<Figure> truth_figures(const synth::GroundTruth& truth) {
    return {
        {"peak deviation", "peak_deviation_hz", truth.peak_deviation_hz, "Hz", 1},
        {"RMS deviation", "rms_deviation_hz", truth.rms_deviation_hz, "Hz", 1},
        {"pilot deviation", "pilot_deviation_hz", truth.pilot_deviation_hz, "Hz", 1},
        {"RDS injection", "rds_deviation_hz", truth.rds_deviation_hz, "Hz", 1},
        {"carrier offset", "carrier_offset_hz", truth.carrier_offset_hz, "Hz", 1},
        {"left tone", "left_tone_hz", truth.tones.empty() ? 0.0 : truth.tones[0].frequency_hz, "Hz", 1},
        {"left tone deviation", "left_tone_deviation_hz", truth.tones.empty() ? 0.0 : truth.tones[0].deviation_hz, "Hz",
         1},
    };
}

void print_capture(const synth::Capture& capture, const IqBlock& block) {
    const synth::RdsProgram program = synth::default_multiplex_settings().rds.program;
    std::cout << "Test capture (synthesised in memory)\n"
              << "  " << fixed_text(capture.rate_hz, 0) << " Hz complex baseband, " << capture.iq.size() << " samples ("
              << fixed_text(kDuration_s, 3) << " s); each analysis uses the first " << block.i.size() << " samples ("
              << fixed_text(static_cast<double>(block.i.size()) / capture.rate_hz * 1000.0, 1) << " ms)\n"
              << "  stereo multiplex: 1 kHz tone in the left channel, 19 kHz pilot, RDS on 57 kHz\n"
              << "  RDS: PI " << rds_pi_digits(program.pi) << ", PS \"" << program.ps << "\", RadioText \""
              << program.radiotext << "\"\n\n";
    print_section(std::cout, "Generator ground truth", truth_figures(capture.truth));
    std::cout << '\n';
}

int run_demo(bool json) {
    const synth::Capture capture =
        synth::generate_capture(synth::default_multiplex_settings(), synth::FmModulatorSettings{}, kDuration_s);
    IqBlock block = first_block(capture.iq, capture.rate_hz);

    Engine engine;
    char version[FMANA_VERSION_BYTES + 1] = {};
    int version_length = 0;
    engine.get_api_version(version, version_length);
    const Analysis rf = analyze_rf(engine, block);
    const Analysis demod = analyze_demod(engine, block);
    const ProgrammeAnalysis programme = analyze_programme(engine, block);

    // RDS from the first 0.51 s, the most one analysis takes.
    const std::size_t rds_samples = std::min(capture.iq.size(), kRdsMaxSamples);
    std::vector<double> rds_i(rds_samples);
    std::vector<double> rds_q(rds_samples);
    for (std::size_t k = 0; k < rds_samples; ++k) {
        rds_i[k] = capture.iq[k].real();
        rds_q[k] = capture.iq[k].imag();
    }
    const RdsOptionsForReport rds_options;
    std::optional<RdsReport> rds;
    std::string rds_error;
    try {
        rds = decode_rds(engine, rds_i, rds_q, capture.rate_hz, rds_options);
    } catch (const std::runtime_error& error) {
        rds_error = error.what();
    }

    if (json) {
        nlohmann::ordered_json out;
        out["version"] = version;
        out["capture"] = {{"rate_hz", capture.rate_hz},
                          {"samples", capture.iq.size()},
                          {"analysed_samples", block.i.size()},
                          {"truth", figures_json(truth_figures(capture.truth))}};
        out["rf"] = analysis_json(rf);
        out["demod"] = analysis_json(demod);
        out["stereo"] = programme_json(programme);
        out["rds"] = rds ? rds_json(*rds, rds_options) : nlohmann::ordered_json{{"error", rds_error}};
        std::cout << out.dump(2) << '\n';
    } else {
        std::cout << "fmana demo: analysis of an embedded test capture\n"
                  << "library " << version << "\n\n";
        print_capture(capture, block);
        print_analysis(std::cout, "RF spectrum and power (fm_vsa_rf_analysis)", rf);
        print_analysis(std::cout, "FM demodulation (fm_vsa_fmdemod_spectrum)", demod);
        print_programme(std::cout, programme);
        std::cout << "\nRDS (fm_vsa_RDS_analysis, first " << rds_samples << " samples)\n";
        if (rds) {
            print_rds(std::cout, *rds, rds_options);
        } else {
            std::cout << "  " << rds_error << '\n';
        }
    }
    return rf.ok && demod.ok && programme.ok && programme.tone_found && rds ? 0 : 1;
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
