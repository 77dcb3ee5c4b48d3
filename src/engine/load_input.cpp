// SPDX-License-Identifier: Apache-2.0
#include "engine/load_input.hpp"

#include "common/array_places.hpp"
#include "engine/array_modes.hpp"

#include <algorithm>

namespace fmana {

int load_input(EngineInput& input, const InputDataStruct& caller, std::size_t offset) {
    input.rate_hz = caller.samplingRate;
    input.array_mode = caller.arrayMode;

    // With 100000 samples and offset 65536, 34464 remain; an offset past the end gives a negative
    // count.
    const double remaining = caller.sampleCount - static_cast<double>(offset);
    const double max_count = static_cast<double>(kMaxInputSamples);
    // A NaN fails the comparison and is therefore stored as it came.
    input.count = remaining > max_count ? max_count : remaining;

    // The stored count truncated; NaN and counts below one load nothing.
    const std::size_t n = array_places(input.count, kMaxInputSamples);
    // A null array leaves the old contents of the buffer in place; reload_input relies on its own
    // fill to clear them.
    if (caller.firstArray != nullptr) {
        std::copy_n(caller.firstArray + offset, n, input.first);
    }
    if (caller.arrayMode == kArrayModeTwoArrays && caller.secondArray != nullptr) {
        std::copy_n(caller.secondArray + offset, n, input.second);
    }
    return 0;
}

void reload_input(EngineInput& input, const InputDataStruct& caller) {
    std::fill(std::begin(input.unused), std::end(input.unused), '\0');
    load_input(input, caller, 0);
    const std::size_t n = array_places(input.count, kMaxInputSamples);
    const std::size_t first_loaded = caller.firstArray != nullptr ? n : 0;
    // Must repeat the conditions under which load_input copies, or loaded samples would be zeroed
    // or stale ones kept.
    const std::size_t second_loaded = caller.arrayMode == kArrayModeTwoArrays && caller.secondArray != nullptr ? n : 0;
    // With 1000 samples loaded, places 1000 to 65535 are zeroed; with a null array, all of them.
    std::fill(input.first + first_loaded, input.first + kMaxInputSamples, 0.0);
    std::fill(input.second + second_loaded, input.second + kMaxInputSamples, 0.0);
}

}  // namespace fmana
