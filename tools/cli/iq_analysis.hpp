// SPDX-License-Identifier: Apache-2.0
// Running the I/Q exports on a capture and collecting their figures; shared
// by `fmana analyze` and `fmana demo`.
#pragma once

#include "report.hpp"

#include <fmana/engine.hpp>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::cli {

// The first samples of a capture (one engine call takes at most 65536) as
// the two arrays of an InputDataStruct.
struct IqBlock {
    double rate_hz = 0.0;
    std::optional<std::uint64_t> total;  // samples in the whole capture, when known
    std::vector<double> i;
    std::vector<double> q;
};

[[nodiscard]] IqBlock first_block(std::span<const std::complex<double>> samples, double rate_hz);

// The outcome of one export: its figures, or its return code and message.
struct Analysis {
    bool ok = false;
    std::string message;
    std::vector<Figure> figures;
    // The spectra behind the figures (see spectrum_json.hpp). Held by pointer:
    // a JSON value member would make the struct's moves throwing.
    std::shared_ptr<const nlohmann::ordered_json> spectra;
};

// fm_vsa_rf_analysis with default parameters: the RF figures, RBW and points.
[[nodiscard]] Analysis analyze_rf(Engine& engine, IqBlock& block);

// fm_vsa_fmdemod_spectrum with default parameters: deviation statistics and the multiplex.
[[nodiscard]] Analysis analyze_demod(Engine& engine, IqBlock& block);

// A titled section of the figures, or of the message of a failed export,
// followed by a blank line.
void print_analysis(std::ostream& out, std::string_view title, const Analysis& analysis);

// The figures as JSON, or {"error": message} for a failed export.
[[nodiscard]] nlohmann::ordered_json analysis_json(const Analysis& analysis);

}  // namespace fmana::cli
