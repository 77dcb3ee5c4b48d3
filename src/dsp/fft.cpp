// SPDX-License-Identifier: Apache-2.0
#include "dsp/fft.hpp"

#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#if defined(__GNUC__) && !defined(__clang__)
#define FMANA_NO_LOOP_DEPENDENCE _Pragma("GCC ivdep")
#else
#define FMANA_NO_LOOP_DEPENDENCE
#endif

namespace fmana {
namespace {

// Recurrence constants of stage s (half-span 2^s): alpha = 1 - cos(pi/2^s),
// beta = sin(pi/2^s). alpha is tabulated as 2 sin^2(pi/2^(s+1)), the same
// value without the cancellation of 1 - cos at small angles.
struct StageRotation {
    double alpha;
    double beta;
};

constexpr std::array<StageRotation, kMaxFftOrder> kStageRotation = {{
    {2.0, 0.0},
    {1.0, 1.0},
    {0.2928932188134525, 0.7071067811865475},
    {0.07612046748871323, 0.3826834323650898},
    {0.019214719596769552, 0.19509032201612825},
    {0.004815273327803114, 0.0980171403295606},
    {0.0012045437948276074, 0.049067674327418015},
    {0.00030118130379577985, 0.024541228522912288},
    {7.529816085545908e-05, 0.012271538285719925},
    {1.882471739885734e-05, 0.006135884649154475},
    {4.706190423828488e-06, 0.003067956762965976},
    {1.1765482980900709e-06, 0.0015339801862847655},
    {2.9413711778083974e-07, 0.0007669903187427045},
    {7.353428214885526e-08, 0.00038349518757139556},
    {1.8383570706191654e-08, 0.0001917475973107033},
    {4.595892687109027e-09, 9.587379909597734e-05},
    {1.1489731724373268e-09, 4.793689960306688e-05},
    {2.87243293150586e-10, 2.396844980841822e-05},
    {7.18108232902249e-11, 1.1984224905069705e-05},
    {1.7952705822717376e-11, 5.9921124526424275e-06},
}};

void bit_reverse(std::span<std::complex<double>> x) {
    const std::size_t n = x.size();
    std::size_t j = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (i < j) {
            std::swap(x[i], x[j]);
        }
        std::size_t bit = n >> 1;
        while ((j & bit) != 0) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// t = x[b] * w; x[b] = x[a] - t; x[a] = x[a] + t, written out so that no
// library complex multiply (with its NaN recovery) is involved.
inline void butterfly(std::complex<double>& xa, std::complex<double>& xb, double w_re, double w_im) {
    const double b_re = xb.real();
    const double b_im = xb.imag();
    const double t_re = b_re * w_re - b_im * w_im;
    const double t_im = b_re * w_im + b_im * w_re;
    const double a_re = xa.real();
    const double a_im = xa.imag();
    xb = {a_re - t_re, a_im - t_im};
    xa = {a_re + t_re, a_im + t_im};
}

void stages_by_recurrence(std::span<std::complex<double>> x, std::size_t first_half_span) {
    const std::size_t n = x.size();
    int s = 0;
    while ((std::size_t{1} << s) < first_half_span) {
        ++s;
    }
    for (std::size_t h = first_half_span; h < n; h <<= 1, ++s) {
        const double alpha = kStageRotation[static_cast<std::size_t>(s)].alpha;
        const double beta = kStageRotation[static_cast<std::size_t>(s)].beta;
        double w_re = 1.0;
        double w_im = 0.0;
        for (std::size_t j = 0; j < h; ++j) {
            for (std::size_t a = j; a < n; a += 2 * h) {
                butterfly(x[a], x[a + h], w_re, w_im);
            }
            const double next_re = w_re - alpha * w_re + beta * w_im;
            w_im = w_im - alpha * w_im - beta * w_re;
            w_re = next_re;
        }
    }
}

// The plan's tables and work arrays as the table transform reads them.
struct TableTransform {
    const std::uint16_t* reversed;
    const double* twiddle_re;
    const double* twiddle_im;
    double* re;
    double* im;
};

// Where a radix-4 pass puts its results: the split arrays, in place, or (the
// last pass) the caller's interleaved array, which saves a copy.
struct SplitArrays {
    double* re;
    double* im;
    void put(std::size_t k, double value_re, double value_im) const {
        re[k] = value_re;
        im[k] = value_im;
    }
};

struct Interleaved {
    std::complex<double>* x;
    void put(std::size_t k, double value_re, double value_im) const { x[k] = {value_re, value_im}; }
};

// Two stages (half-spans h and 2h) on one group of 4h points from index
// group: x1, x3 with w1 = w(h, j), then (b0, b2) with w2 = w(2h, j) and
// (b1, b3) with -i w2.
template <typename Out>
inline void radix4_group(const TableTransform& tables, std::size_t h, std::size_t group, Out out) {
    const double* const w1_re = tables.twiddle_re + (h - 1);
    const double* const w1_im = tables.twiddle_im + (h - 1);
    const double* const w2_re = tables.twiddle_re + (2 * h - 1);
    const double* const w2_im = tables.twiddle_im + (2 * h - 1);
    const double* const r0 = tables.re + group;
    const double* const i0 = tables.im + group;
    const double* const r1 = r0 + h;
    const double* const i1 = i0 + h;
    const double* const r2 = r1 + h;
    const double* const i2 = i1 + h;
    const double* const r3 = r2 + h;
    const double* const i3 = i2 + h;
    // Each j reads and writes only its own four points: no dependence
    // between iterations.
    FMANA_NO_LOOP_DEPENDENCE
    for (std::size_t j = 0; j < h; ++j) {
        const double t1_re = r1[j] * w1_re[j] - i1[j] * w1_im[j];
        const double t1_im = r1[j] * w1_im[j] + i1[j] * w1_re[j];
        const double t3_re = r3[j] * w1_re[j] - i3[j] * w1_im[j];
        const double t3_im = r3[j] * w1_im[j] + i3[j] * w1_re[j];
        const double b0_re = r0[j] + t1_re;
        const double b0_im = i0[j] + t1_im;
        const double b1_re = r0[j] - t1_re;
        const double b1_im = i0[j] - t1_im;
        const double b2_re = r2[j] + t3_re;
        const double b2_im = i2[j] + t3_im;
        const double b3_re = r2[j] - t3_re;
        const double b3_im = i2[j] - t3_im;
        const double u2_re = b2_re * w2_re[j] - b2_im * w2_im[j];
        const double u2_im = b2_re * w2_im[j] + b2_im * w2_re[j];
        const double u3_re = b3_re * w2_im[j] + b3_im * w2_re[j];  // b3 * (-i w2)
        const double u3_im = b3_im * w2_im[j] - b3_re * w2_re[j];
        out.put(group + j, b0_re + u2_re, b0_im + u2_im);
        out.put(group + 2 * h + j, b0_re - u2_re, b0_im - u2_im);
        out.put(group + h + j, b1_re + u3_re, b1_im + u3_im);
        out.put(group + 3 * h + j, b1_re - u3_re, b1_im - u3_im);
    }
}

// The transform of 2 .. kFftTableSize points on the tables. The first
// stages read the input in bit-reversed order straight from x into the split
// arrays, whose passes the compiler runs side by side in vector registers;
// the last pass writes x. Each value is computed the same way on every target.
inline void table_transform_body(const TableTransform& tables, std::complex<double>* x, std::size_t n) {
    const int shift = std::countr_zero(kFftTableSize) - std::countr_zero(n);
    const auto input = [&](std::size_t i) { return x[static_cast<std::size_t>(tables.reversed[i]) >> shift]; };
    double* const re = tables.re;
    double* const im = tables.im;

    std::size_t h = 1;
    if ((std::countr_zero(n) & 1) != 0) {
        // An odd number of stages: the first (factor 1) runs alone.
        for (std::size_t a = 0; a < n; a += 2) {
            const std::complex<double> v0 = input(a);
            const std::complex<double> v1 = input(a + 1);
            re[a] = v0.real() + v1.real();
            im[a] = v0.imag() + v1.imag();
            re[a + 1] = v0.real() - v1.real();
            im[a + 1] = v0.imag() - v1.imag();
        }
        h = 2;
    } else {
        // The first two stages together; all factors are 1 and -i.
        for (std::size_t a = 0; a < n; a += 4) {
            const std::complex<double> v0 = input(a);
            const std::complex<double> v1 = input(a + 1);
            const std::complex<double> v2 = input(a + 2);
            const std::complex<double> v3 = input(a + 3);
            const double b0_re = v0.real() + v1.real();
            const double b0_im = v0.imag() + v1.imag();
            const double b1_re = v0.real() - v1.real();
            const double b1_im = v0.imag() - v1.imag();
            const double b2_re = v2.real() + v3.real();
            const double b2_im = v2.imag() + v3.imag();
            const double b3_re = v2.real() - v3.real();
            const double b3_im = v2.imag() - v3.imag();
            re[a] = b0_re + b2_re;
            im[a] = b0_im + b2_im;
            re[a + 2] = b0_re - b2_re;
            im[a + 2] = b0_im - b2_im;
            re[a + 1] = b1_re + b3_im;  // b3 * (-i) = (b3_im, -b3_re)
            im[a + 1] = b1_im - b3_re;
            re[a + 3] = b1_re - b3_im;
            im[a + 3] = b1_im + b3_re;
        }
        h = 4;
    }
    if (h >= n) {  // 2 or 4 points: no pass follows
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = {re[i], im[i]};
        }
        return;
    }
    // The remaining stages come in pairs; the last pair is one group of n points.
    for (; 4 * h < n; h <<= 2) {
        for (std::size_t group = 0; group < n; group += 4 * h) {
            radix4_group(tables, h, group, SplitArrays{re, im});
        }
    }
    radix4_group(tables, h, 0, Interleaved{x});
}

FMANA_DISPATCHED_KERNEL(void, table_transform, table_transform_body,
                        (const TableTransform& tables, std::complex<double>* x, std::size_t n), (tables, x, n))

}  // namespace

bool fft_length_supported(std::size_t n) {
    return n >= 1 && n <= (std::size_t{1} << kMaxFftOrder) && (n & (n - 1)) == 0;
}

FftPlan::FftPlan() {
    for (std::size_t h = 1; h < kFftTableSize; h <<= 1) {
        for (std::size_t j = 0; j < h; ++j) {
            const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(h);
            twiddle_re_[h - 1 + j] = std::cos(angle);
            twiddle_im_[h - 1 + j] = -std::sin(angle);
        }
    }
    constexpr int kTableOrder = std::countr_zero(kFftTableSize);
    for (std::size_t i = 0; i < kFftTableSize; ++i) {
        std::size_t r = 0;
        for (int bit = 0; bit < kTableOrder; ++bit) {
            r |= ((i >> bit) & 1U) << (kTableOrder - 1 - bit);
        }
        reversed_[i] = static_cast<std::uint16_t>(r);
    }
}

void fft_radix2(std::span<std::complex<double>> x) {
    if (!fft_length_supported(x.size())) {
        return;
    }
    bit_reverse(x);
    stages_by_recurrence(x, 1);
}

void fft_radix2(std::span<std::complex<double>> x, FftPlan& plan) {
    plan.transform(x);
}

void FftPlan::transform(std::span<std::complex<double>> x) {
    transform(x, best_cpu_target());
}

void FftPlan::transform(std::span<std::complex<double>> x, CpuTarget target) {
    const std::size_t n = x.size();
    if (!fft_length_supported(n) || n < 2) {
        return;
    }
    if (n > kFftTableSize) {
        // Beyond the tables: the table stages in place, then the recurrence.
        bit_reverse(x);
        stages_by_recurrence(x, 1);
        return;
    }
    const TableTransform tables{reversed_.data(), twiddle_re_.data(), twiddle_im_.data(), re_.data(), im_.data()};
    // Built for AVX-512 (whose instruction set includes fused multiply-add),
    // gcc turns pairs of complex products into fused multiply-add/subtract
    // even with contraction off, which changes the last bits; the transform
    // therefore stops at AVX2, where every target gives the same values.
    const CpuTarget capped = target == CpuTarget::avx512 ? CpuTarget::avx2 : target;
    table_transform_variant(capped, tables, x.data(), n);
}

}  // namespace fmana
