// SPDX-License-Identifier: Apache-2.0
#include "engine/load_input.hpp"

#include "common/array_places.hpp"

#include <algorithm>

namespace fmana {

int load_input(EngineInput& input, const InputDataStruct& caller, std::size_t offset) {
    input.rate_hz = caller.samplingRate;
    input.array_mode = caller.arrayMode;

    const double remaining = caller.sampleCount - static_cast<double>(offset);
    const double max_count = static_cast<double>(kMaxInputSamples);
    input.count = remaining > max_count ? max_count : remaining;

    // The stored count truncated; NaN and counts below one load nothing.
    const std::size_t n = array_places(input.count, kMaxInputSamples);
    if (caller.firstArray != nullptr) {
        std::copy_n(caller.firstArray + offset, n, input.first);
    }
    if (caller.arrayMode == 0.0 && caller.secondArray != nullptr) {
        std::copy_n(caller.secondArray + offset, n, input.second);
    }
    return 0;
}

}  // namespace fmana
