// SPDX-License-Identifier: Apache-2.0
#include "dsp/channel_filter.hpp"

#include <algorithm>

namespace fmana {

std::size_t channel_filter(std::span<const double> taps, std::span<const double> input, std::size_t first,
                           std::span<double> out) {
    if (first >= input.size()) {
        return 0;
    }
    const std::size_t count = std::min(out.size(), input.size() - first);
    const std::size_t length = taps.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = first + i;
        const std::size_t used = std::min(k + 1, length);
        const double* x = input.data() + k;  // x[-j] is input[k - j]
        double acc0 = 0.0;
        double acc1 = 0.0;
        std::size_t j = 0;
        for (; j + 1 < used; j += 2) {
            acc0 += taps[j] * x[-static_cast<std::ptrdiff_t>(j)];
            acc1 += taps[j + 1] * x[-static_cast<std::ptrdiff_t>(j + 1)];
        }
        if (j < used) {
            acc0 += taps[j] * x[-static_cast<std::ptrdiff_t>(j)];
        }
        out[i] = acc0 + acc1;
    }
    return count;
}

}  // namespace fmana
