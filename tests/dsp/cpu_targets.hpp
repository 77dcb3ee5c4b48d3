// SPDX-License-Identifier: Apache-2.0
// Test helpers for the dispatched vector kernels: the targets to run every
// variant on, and an exact comparison of two arrays of doubles.
#pragma once

#include "dsp/cpu_target.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <string>

namespace fmana::testing {

/// Parameter values: every target the build may have.
inline auto all_cpu_targets() {
    return ::testing::ValuesIn(kCpuTargets);
}

inline std::string cpu_target_case_name(const ::testing::TestParamInfo<CpuTarget>& case_info) {
    return std::string(cpu_target_name(case_info.param));
}

/// Skips the running test when the processor or the build lacks target.
#define FMANA_SKIP_UNLESS_SUPPORTED(target)                                                               \
    if (!::fmana::cpu_supports(target)) {                                                                 \
        GTEST_SKIP() << "no " << ::fmana::cpu_target_name(target) << " variant on this build or machine"; \
    }

/// The index of the first value whose bits differ (NaNs included), or the
/// common length when the arrays are identical there.
inline std::size_t first_bit_difference(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) {
            return k;
        }
    }
    return n;
}

}  // namespace fmana::testing
