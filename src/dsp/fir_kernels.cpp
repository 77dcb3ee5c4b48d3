// SPDX-License-Identifier: Apache-2.0
#include "dsp/fir_kernels.hpp"

#include <cstring>

namespace fmana {
namespace {

// Four doubles side by side: one AVX2 register, or two SSE2 registers on the
// baseline. Each lane is an independent sum, so every target adds the same
// products in the same order.
using Lanes = double __attribute__((vector_size(4 * sizeof(double))));

// Vectors go by reference: a 32-byte vector passed by value changes the
// calling convention between targets.
inline void load_lanes(Lanes& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}

inline double lane_total(const Lanes& acc) {
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// Four interleaved partial sums (lane k takes the products j = k mod 4), the
// remainder into the first.
inline double window_dot_body(const double* reversed, const double* window, std::size_t length) {
    Lanes acc = {0.0, 0.0, 0.0, 0.0};
    std::size_t j = 0;
    Lanes taps;
    Lanes values;
    for (; j + 4 <= length; j += 4) {
        load_lanes(taps, reversed + j);
        load_lanes(values, window + j);
        acc += taps * values;
    }
    for (; j < length; ++j) {
        acc[0] += reversed[j] * window[j];
    }
    return lane_total(acc);
}

// Four outputs at a time, each summed exactly as window_dot_body sums it; the
// four chains of additions are independent, so the processor overlaps them
// instead of waiting on the latency of one.
inline void decimating_dots_body(const double* reversed, std::size_t length, const double* first, std::size_t stride,
                                 std::size_t count, double* out) {
    std::size_t m = 0;
    for (; m + 4 <= count; m += 4) {
        const double* w0 = first + m * stride;
        const double* w1 = w0 + stride;
        const double* w2 = w1 + stride;
        const double* w3 = w2 + stride;
        Lanes acc0 = {0.0, 0.0, 0.0, 0.0};
        Lanes acc1 = acc0;
        Lanes acc2 = acc0;
        Lanes acc3 = acc0;
        Lanes taps;
        Lanes values;
        std::size_t j = 0;
        for (; j + 4 <= length; j += 4) {
            load_lanes(taps, reversed + j);
            load_lanes(values, w0 + j);
            acc0 += taps * values;
            load_lanes(values, w1 + j);
            acc1 += taps * values;
            load_lanes(values, w2 + j);
            acc2 += taps * values;
            load_lanes(values, w3 + j);
            acc3 += taps * values;
        }
        for (; j < length; ++j) {
            acc0[0] += reversed[j] * w0[j];
            acc1[0] += reversed[j] * w1[j];
            acc2[0] += reversed[j] * w2[j];
            acc3[0] += reversed[j] * w3[j];
        }
        out[m] = lane_total(acc0);
        out[m + 1] = lane_total(acc1);
        out[m + 2] = lane_total(acc2);
        out[m + 3] = lane_total(acc3);
    }
    for (; m < count; ++m) {
        out[m] = window_dot_body(reversed, first + m * stride, length);
    }
}

}  // namespace

FMANA_DISPATCHED_KERNEL(double, window_dot, window_dot_body,
                        (const double* reversed, const double* window, std::size_t length), (reversed, window, length))

FMANA_DISPATCHED_KERNEL(void, decimating_dots, decimating_dots_body,
                        (const double* reversed, std::size_t length, const double* first, std::size_t stride,
                         std::size_t count, double* out),
                        (reversed, length, first, stride, count, out))

}  // namespace fmana
