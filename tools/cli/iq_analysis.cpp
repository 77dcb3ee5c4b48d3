// SPDX-License-Identifier: Apache-2.0
#include "iq_analysis.hpp"

#include "spectrum_json.hpp"

#include <algorithm>
#include <memory>

namespace fmana::cli {
namespace {

using Entry = Status (Engine::*)(FmAnaRes&, const InputDataStruct&, const ParamStruct&) noexcept;

template <typename Figures, typename Spectra>
Analysis analyze(Engine& engine, IqBlock& block, Entry entry, Figures figures_of, Spectra spectra_of) {
    auto res = std::make_unique<FmAnaRes>();
    auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    InputDataStruct in{static_cast<double>(block.i.size()), block.rate_hz, 0.0, block.i.data(), block.q.data()};
    Analysis analysis;
    const Status status = (engine.*entry)(*res, in, *params);
    analysis.ok = status == Status::ok;
    if (analysis.ok) {
        analysis.figures = figures_of(*res);
        analysis.spectra = std::make_shared<const nlohmann::ordered_json>(spectra_of(*res));
    } else {
        analysis.message = "error " + std::to_string(static_cast<int>(status)) + ": " + std::string(res->message);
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
    figures.push_back({"multiplex spectrum points", "multiplex_spectrum_points", res.mainSpectrum.points, "", 0});
    return figures;
}

nlohmann::ordered_json rf_spectra(const FmAnaRes& res) {
    return {{"spectrum", spectrum_json(res.rfSpectrum)}, {"mask", mask_json(res.rfSpectrum.summary)}};
}

nlohmann::ordered_json demod_spectra(const FmAnaRes& res) {
    return {{"spectrum", spectrum_json(res.mainSpectrum)}};
}

}  // namespace

IqBlock first_block(std::span<const std::complex<double>> samples, double rate_hz) {
    IqBlock block;
    block.rate_hz = rate_hz;
    block.total = samples.size();
    const std::size_t used = std::min<std::size_t>(samples.size(), FMANA_MAX_INPUT_SAMPLES);
    block.i.reserve(used);
    block.q.reserve(used);
    for (const std::complex<double>& x : samples.first(used)) {
        block.i.push_back(x.real());
        block.q.push_back(x.imag());
    }
    return block;
}

Analysis analyze_rf(Engine& engine, IqBlock& block) {
    return analyze(engine, block, &Engine::fm_vsa_rf_analysis, rf_report, rf_spectra);
}

Analysis analyze_demod(Engine& engine, IqBlock& block) {
    return analyze(engine, block, &Engine::fm_vsa_fmdemod_spectrum, demod_report, demod_spectra);
}

void print_analysis(std::ostream& out, std::string_view title, const Analysis& analysis) {
    if (analysis.ok) {
        print_section(out, title, analysis.figures);
    } else {
        out << title << "\n  " << analysis.message << '\n';
    }
    out << '\n';
}

nlohmann::ordered_json analysis_json(const Analysis& analysis) {
    return analysis.ok ? figures_json(analysis.figures) : nlohmann::ordered_json({{"error", analysis.message}});
}

}  // namespace fmana::cli
