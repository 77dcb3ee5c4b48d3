// SPDX-License-Identifier: Apache-2.0
#include "spectrum_json.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace fmana::cli {
namespace {

using Json = nlohmann::ordered_json;

std::size_t count_of(double value, std::size_t capacity) {
    return value >= 1.0 ? std::min(static_cast<std::size_t>(value), capacity) : 0;
}

Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

}  // namespace

Json spectrum_json(const SpectrumBlock& block) {
    const std::size_t points = count_of(block.points, std::size(block.frequency));
    if (block.valid != 1.0 || points == 0) {
        return nullptr;
    }
    // Groups of `step` neighbouring points, each kept as its peak.
    const std::size_t step = (points + kSpectrumJsonPoints - 1) / kSpectrumJsonPoints;
    Json frequency = Json::array();
    Json level = Json::array();
    for (std::size_t start = 0; start < points; start += step) {
        std::size_t peak = start;
        for (std::size_t k = start; k < std::min(start + step, points); ++k) {
            if (block.level[k] > block.level[peak]) {
                peak = k;
            }
        }
        frequency.push_back(number(block.frequency[peak]));
        level.push_back(number(block.level[peak]));
    }
    return {{"frequency_hz", frequency},
            {"level_db", level},
            {"rbw_hz", number(block.summary.rbw_hz)},
            {"points", points},
            {"points_per_value", step}};
}

Json mask_json(const SpectrumSummary& summary) {
    const std::size_t count = count_of(summary.mask_count, std::size(summary.mask_freq_hz));
    Json frequency = Json::array();
    Json level = Json::array();
    for (std::size_t k = 0; k < count; ++k) {
        frequency.push_back(number(summary.mask_freq_hz[k]));
        level.push_back(number(summary.mask_level_db[k]));
    }
    return {{"frequency_hz", frequency}, {"level_db", level}};
}

}  // namespace fmana::cli
