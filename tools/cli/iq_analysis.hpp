// Running the I/Q exports on a capture and collecting their figures; shared
// by `fmana analyze` and `fmana demo`.
#pragma once

#include "report.hpp"

#include <fmana/engine.hpp>

#include <complex>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace fmana::cli {

// The first samples of a capture (one engine call takes at most 65536) as
// the two arrays of an InputDataStruct.
struct IqBlock {
    double rate_hz = 0.0;
    std::size_t total = 0;  // samples in the whole capture
    std::vector<double> i;
    std::vector<double> q;
};

[[nodiscard]] IqBlock first_block(std::span<const std::complex<double>> samples, double rate_hz);

// The outcome of one export: its figures, or its return code and message.
struct Analysis {
    bool ok = false;
    std::string message;
    std::vector<Figure> figures;
};

// fm_vsa_rf_analysis with default parameters: the RF figures, RBW and points.
[[nodiscard]] Analysis analyse_rf(Engine& engine, IqBlock& block);

// fm_vsa_fmdemod_spectrum with default parameters: deviation statistics and the multiplex.
[[nodiscard]] Analysis analyse_demod(Engine& engine, IqBlock& block);

}  // namespace fmana::cli
