// SPDX-License-Identifier: Apache-2.0
// Readable and JSON reports of measurement figures, shared by the commands.
#pragma once

#include <fmana/fmana.h>
#include <fmana/number_text.hpp>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::cli {

// One reported figure: a label for people, a key for JSON, a value and its unit.
struct Figure {
    std::string label;
    std::string key;
    double value = 0.0;
    std::string unit;
    int decimals = 1;
};

// The twelve RF results in the order an analyzer shows them.
[[nodiscard]] std::vector<Figure> rf_figures(const FmRfArea& rf);

// The deviation statistics of the demodulator.
[[nodiscard]] std::vector<Figure> demod_figures(const FmDemodArea& demod);

// A titled block of "label  value unit" lines; a value that is not a finite
// number (one the library could not measure) shows as "n/a".
void print_section(std::ostream& out, std::string_view title, const std::vector<Figure>& figures);

// {key: value, ...}; non-finite values become null.
[[nodiscard]] nlohmann::ordered_json figures_json(const std::vector<Figure>& figures);

}  // namespace fmana::cli
