#include "api/result_blocks.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {

void publish_signal(SignalBlock& block, const EngineResult& result) {
    // The engine's main array (both halves), split point, rate and count
    // have the layout of a signal block; the first half then moves from the
    // time array into the sample array and the time axis is written.
    std::copy(result.main.first_half().begin(), result.main.first_half().end(), block.time);
    std::copy(result.main.second_half().begin(), result.main.second_half().end(), block.samples);
    block.engineValue = result.split_point;
    block.rate = result.rate_hz;
    block.count = result.count;
    const std::size_t n = array_places(result.count, kHalfArray);
    for (std::size_t k = 0; k < n; ++k) {
        block.samples[k] = block.time[k];
        block.time[k] = static_cast<double>(k + 1) / result.rate_hz;
    }
}

void publish_upper_half_spectrum(SpectrumBlock& block, const EngineResult& result) {
    const std::size_t half = array_places(std::floor(result.summary.points / 2.0), kHalfArray / 2);
    block.valid = 1.0;
    block.rate = result.rate_hz;
    block.points = static_cast<double>(half);
    std::copy_n(result.main.first_half().begin() + static_cast<std::ptrdiff_t>(half), half, block.frequency);
    std::copy_n(result.main.second_half().begin() + static_cast<std::ptrdiff_t>(half), half, block.level);
    block.summary = result.summary;
}

}  // namespace fmana
