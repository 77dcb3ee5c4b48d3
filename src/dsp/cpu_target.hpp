// SPDX-License-Identifier: Apache-2.0
// Instruction sets a vector kernel can be built for, and the one this
// processor runs best.
//
// A dispatched kernel is one inline body compiled several times: as the
// baseline (SSE2 on x86-64) and, on x86-64, again for AVX2 and AVX-512 with
// the FMANA_TARGET_* attributes. Every variant computes each value with the
// same operations in the same order (no fused multiply-add: the build turns
// contraction off), so all of them give identical results; only the width of
// the registers differs. Elsewhere only the baseline exists.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fmana {

enum class CpuTarget : std::uint8_t { baseline, avx2, avx512 };

inline constexpr std::array kCpuTargets = {CpuTarget::baseline, CpuTarget::avx2, CpuTarget::avx512};

/// True when this build has the variant and this processor can run it.
[[nodiscard]] bool cpu_supports(CpuTarget target);

/// The widest target cpu_supports(), decided once.
[[nodiscard]] CpuTarget best_cpu_target();

[[nodiscard]] std::string_view cpu_target_name(CpuTarget target);

}  // namespace fmana

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FMANA_CPU_DISPATCH 1
// flatten: the inline body and what it calls are compiled for the target too.
#define FMANA_TARGET_AVX2 __attribute__((target("avx2"), flatten))
#define FMANA_TARGET_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"), flatten))
#define FMANA_TARGET_BASELINE __attribute__((flatten))
#else
#define FMANA_CPU_DISPATCH 0
#define FMANA_TARGET_BASELINE
#endif

// Defines name##_variant(CpuTarget, ...) that calls body(args) compiled for the
// requested target (the baseline when the build has no such variant). The
// caller makes sure the processor supports the target (cpu_supports).
#if FMANA_CPU_DISPATCH
#define FMANA_DISPATCHED_KERNEL(ret, name, body, params, args)             \
    namespace {                                                            \
    FMANA_TARGET_BASELINE ret name##_baseline params {                     \
        return body args;                                                  \
    }                                                                      \
    FMANA_TARGET_AVX2 ret name##_avx2 params {                             \
        return body args;                                                  \
    }                                                                      \
    FMANA_TARGET_AVX512 ret name##_avx512 params {                         \
        return body args;                                                  \
    }                                                                      \
    }                                                                      \
    ret name##_variant(::fmana::CpuTarget target, FMANA_UNPAREN(params)) { \
        switch (target) {                                                  \
            case ::fmana::CpuTarget::avx512:                               \
                return name##_avx512 args;                                 \
            case ::fmana::CpuTarget::avx2:                                 \
                return name##_avx2 args;                                   \
            case ::fmana::CpuTarget::baseline:                             \
                break;                                                     \
        }                                                                  \
        return name##_baseline args;                                       \
    }
#else
#define FMANA_DISPATCHED_KERNEL(ret, name, body, params, args)                 \
    ret name##_variant(::fmana::CpuTarget /*target*/, FMANA_UNPAREN(params)) { \
        return body args;                                                      \
    }
#endif
// (a, b) -> a, b: the parameter list without its parentheses.
#define FMANA_UNPAREN(list) FMANA_UNPAREN_ list
#define FMANA_UNPAREN_(...) __VA_ARGS__
