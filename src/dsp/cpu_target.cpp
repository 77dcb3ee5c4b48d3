// SPDX-License-Identifier: Apache-2.0
#include "dsp/cpu_target.hpp"

#include <cstdlib>

namespace fmana {

bool cpu_supports(CpuTarget target) {
    switch (target) {
        case CpuTarget::baseline:
            return true;
#if FMANA_CPU_DISPATCH
        case CpuTarget::avx2:
            return __builtin_cpu_supports("avx2");
        case CpuTarget::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
        case CpuTarget::avx2:
        case CpuTarget::avx512:
            return false;
#endif
    }
    return false;
}

CpuTarget best_cpu_target() {
    // FMANA_CPU_TARGET=baseline|avx2|avx512 caps the choice (to compare the
    // targets' speed; the results are the same on each).
    static const CpuTarget best = [] {
        const char* cap = std::getenv("FMANA_CPU_TARGET");
        auto it = kCpuTargets.rbegin();
        if (cap != nullptr) {
            while (it != kCpuTargets.rend() && cpu_target_name(*it) != cap) {
                ++it;
            }
        }
        for (; it != kCpuTargets.rend(); ++it) {
            if (cpu_supports(*it)) {
                return *it;
            }
        }
        return CpuTarget::baseline;
    }();
    return best;
}

std::string_view cpu_target_name(CpuTarget target) {
    switch (target) {
        case CpuTarget::baseline:
            return "baseline";
        case CpuTarget::avx2:
            return "avx2";
        case CpuTarget::avx512:
            return "avx512";
    }
    return "baseline";
}

}  // namespace fmana
