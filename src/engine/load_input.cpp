#include "engine/load_input.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {

int load_input(EngineInput& input, const InputDataStruct& caller, std::size_t offset) {
    input.rate_hz = caller.samplingRate;
    input.array_mode = caller.arrayMode;

    const double remaining = caller.sampleCount - static_cast<double>(offset);
    const double max_count = static_cast<double>(kMaxInputSamples);
    input.count = remaining > max_count ? max_count : remaining;

    // trunc() of the stored count; NaN and counts below one load nothing.
    const std::size_t n = input.count >= 1.0 ? static_cast<std::size_t>(std::trunc(input.count)) : 0;
    if (caller.firstArray != nullptr) {
        std::copy_n(caller.firstArray + offset, n, input.first);
    }
    if (caller.arrayMode == 0.0 && caller.secondArray != nullptr) {
        std::copy_n(caller.secondArray + offset, n, input.second);
    }
    return 0;
}

}  // namespace fmana
