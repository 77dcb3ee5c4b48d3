// SPDX-License-Identifier: Apache-2.0
// Turning fuzz bytes into the values an analysis meets: numbers that are
// mostly plausible and sometimes the worst a caller could pass (NaN,
// infinities, zero, huge and negative counts, denormals).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fmana::fuzz {

// Values that have broken numeric code before: the edges of the double range,
// of the record's counts and of the two capture rates.
inline constexpr std::array<double, 24> kEdgeValues = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    1e300,
    -1e300,
    65535.0,
    65536.0,
    65537.0,
    32768.0,
    2147483648.0,
    9.3e18,
    639375.0,
    1278750.0,
    127875.0,
    -639375.0,
};

/// A double: an edge value, a small integer, a value in [-range, range] or
/// the raw bits of eight fuzz bytes.
inline double pick_double(FuzzedDataProvider& data, double range = 1e6) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return data.PickValueInArray(kEdgeValues);
        case 1:
            return static_cast<double>(data.ConsumeIntegralInRange<int>(-8, 600));
        case 2:
            return data.ConsumeFloatingPointInRange<double>(-range, range);
        default:
            return data.ConsumeFloatingPoint<double>();
    }
}

/// Fills text (not necessarily zero-terminated) from the fuzz bytes, or
/// leaves it alone.
inline void fill_text(FuzzedDataProvider& data, char* text, std::size_t bytes) {
    if (!data.ConsumeBool()) {
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        text[i] = data.ConsumeIntegral<char>();
    }
}

}  // namespace fmana::fuzz
