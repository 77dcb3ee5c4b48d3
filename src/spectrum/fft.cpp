/*
 * Transforms complex data in place by first reordering it into bit-reversed sequence and then
 * running butterfly stages whose half-span doubles from 1 up to n/2. One variant derives its
 * twiddle factors stage by stage from a small table of rotation constants. The other reads them
 * from a precomputed FftTwiddles object, which it does not modify, and merges two stages into each
 * pass. Where that table ends, it hands the remaining stages to the recurrence, which can resume
 * at a given half-span because the stages below it are complete by then.
 */
#include "spectrum/fft.hpp"

#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace fmana {
namespace {

// Recurrence constants of stage s (half-span 2^s): alpha = 1 - cos(pi/2^s),
// beta = sin(pi/2^s). alpha is tabulated as 2 sin^2(pi/2^(s+1)), the same
// value without the cancellation of 1 - cos at small angles.
struct StageRotation {
    double alpha;
    double beta;
};

// Indexed by stage number; the largest accepted length, 2^20, has stages 0 to 19 and so uses every
// entry.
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

// j is kept equal to the bit reversal of i. Swapping only when i < j exchanges each pair once;
// without that test a second swap would undo the first. The last index is its own reversal and
// needs no visit.
void bit_reverse(std::span<std::complex<double>> x) {
    const std::size_t n = x.size();
    std::size_t j = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (i < j) {
            std::swap(x[i], x[j]);
        }
        std::size_t bit = n >> 1;
        // Adds one to j with the carry running from the top bit downwards. For n = 8 and j = 4
        // (binary 100), the top bit is cleared and the next one set, giving j = 2, the reversal of
        // i = 2.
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
    // Both inputs are copied out first because the outputs overwrite them.
    const double b_re = xb.real();
    const double b_im = xb.imag();
    const double t_re = b_re * w_re - b_im * w_im;
    const double t_im = b_re * w_im + b_im * w_re;
    const double a_re = xa.real();
    const double a_im = xa.imag();
    xb = {a_re - t_re, a_im - t_im};
    xa = {a_re + t_re, a_im + t_im};
}

// Expects x in bit-reversed order with every stage below first_half_span already done.
void stages_by_recurrence(std::span<std::complex<double>> x, std::size_t first_half_span) {
    const std::size_t n = x.size();
    int s = 0;
    // Finds the stage number, log2 of the half-span, to index the constants: 16384 gives s = 14.
    while ((std::size_t{1} << s) < first_half_span) {
        ++s;
    }
    for (std::size_t h = first_half_span; h < n; h <<= 1, ++s) {
        const double alpha = kStageRotation[static_cast<std::size_t>(s)].alpha;
        const double beta = kStageRotation[static_cast<std::size_t>(s)].beta;
        double w_re = 1.0;
        double w_im = 0.0;
        // The factor depends only on j, so j is the outer loop and each factor serves all groups
        // before it is advanced.
        for (std::size_t j = 0; j < h; ++j) {
            for (std::size_t a = j; a < n; a += 2 * h) {
                butterfly(x[a], x[a + h], w_re, w_im);
            }
            // Multiplies w by (1 - alpha) - i beta. next_re is held back because the line for w_im
            // still needs the old w_re. For h = 2, alpha and beta are 1, so w goes from 1 to -i.
            const double next_re = w_re - alpha * w_re + beta * w_im;
            w_im = w_im - alpha * w_im - beta * w_re;
            w_re = next_re;
        }
    }
}

}  // namespace

bool fft_length_supported(std::size_t n) {
    // n & (n - 1) clears the lowest set bit, leaving 0 only for a power of two: 8 & 7 = 0, but 12
    // & 11 = 8. Zero would pass that test too, hence n >= 1.
    return n >= 1 && n <= (std::size_t{1} << kMaxFftOrder) && (n & (n - 1)) == 0;
}

FftTwiddles::FftTwiddles() {
    for (std::size_t h = 1; h < kFftTableSize; h <<= 1) {
        for (std::size_t j = 0; j < h; ++j) {
            const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(h);
            // The stages before h hold 1 + 2 + ... + h/2 = h - 1 factors, so h = 4 occupies
            // entries 3 to 6. stage() relies on the same offset.
            table_[h - 1 + j] = {std::cos(angle), -std::sin(angle)};
        }
    }
}

void fft_radix2(std::span<std::complex<double>> x) {
    if (!fft_length_supported(x.size())) {
        return;
    }
    bit_reverse(x);
    stages_by_recurrence(x, 1);
}

void fft_radix2(std::span<std::complex<double>> x, const FftTwiddles& twiddles) {
    const std::size_t n = x.size();
    if (!fft_length_supported(n)) {
        return;
    }
    bit_reverse(x);
    if (n < 2) {
        return;
    }
    std::size_t h = 1;
    // With an odd number of stages the first one (factor 1) runs alone.
    if ((std::countr_zero(n) & 1) != 0) {
        // For n = 8 this does half-span 1 and leaves 2 and 4 as a pair; n = 16 has four stages and
        // skips it.
        for (std::size_t a = 0; a < n; a += 2) {
            butterfly(x[a], x[a + 1], 1.0, 0.0);
        }
        h = 2;
    }
    // The remaining stages two at a time (half-spans h and 2h): one pass over
    // the data instead of two, with the same butterflies.
    for (; h < n && 2 * h < kFftTableSize; h <<= 2) {
        const std::span<const std::complex<double>> w1 = twiddles.stage(h);
        const std::span<const std::complex<double>> w2 = twiddles.stage(2 * h);
        double* const data = reinterpret_cast<double*>(x.data());
        for (std::size_t group = 0; group < n; group += 4 * h) {
            double* const p0 = data + 2 * group;
            // A complex point takes two doubles, so quarters of h points lie 2 * h doubles apart.
            double* const p1 = p0 + 2 * h;
            double* const p2 = p1 + 2 * h;
            double* const p3 = p2 + 2 * h;
            for (std::size_t j = 0; j < h; ++j) {
                const double w1_re = w1[j].real();
                const double w1_im = w1[j].imag();
                // Only the first h of the 2h factors of the second stage are read, since factor j
                // + h equals -i times factor j.
                const double w2_re = w2[j].real();
                const double w2_im = w2[j].imag();
                const std::size_t re = 2 * j;
                const std::size_t im = re + 1;
                // Stage h: (x0, x1) and (x2, x3) with w1.
                const double t1_re = p1[re] * w1_re - p1[im] * w1_im;
                const double t1_im = p1[re] * w1_im + p1[im] * w1_re;
                const double t3_re = p3[re] * w1_re - p3[im] * w1_im;
                const double t3_im = p3[re] * w1_im + p3[im] * w1_re;
                const double b0_re = p0[re] + t1_re;
                const double b0_im = p0[im] + t1_im;
                const double b1_re = p0[re] - t1_re;
                const double b1_im = p0[im] - t1_im;
                const double b2_re = p2[re] + t3_re;
                const double b2_im = p2[im] + t3_im;
                const double b3_re = p2[re] - t3_re;
                const double b3_im = p2[im] - t3_im;
                // Stage 2h: (b0, b2) with w2, (b1, b3) with -i w2.
                const double u2_re = b2_re * w2_re - b2_im * w2_im;
                const double u2_im = b2_re * w2_im + b2_im * w2_re;
                const double u3_re = b3_re * w2_im + b3_im * w2_re;   // re of b3 * (-i w2)
                const double u3_im = b3_im * w2_im - b3_re * w2_re;   // im of b3 * (-i w2)
                p0[re] = b0_re + u2_re;
                p0[im] = b0_im + u2_im;
                p2[re] = b0_re - u2_re;
                p2[im] = b0_im - u2_im;
                p1[re] = b1_re + u3_re;
                p1[im] = b1_im + u3_im;
                p3[re] = b1_re - u3_re;
                p3[im] = b1_im - u3_im;
            }
        }
    }
    // Reached only for lengths above the table. For n = 65536 the paired loop stops at h = 16384,
    // because 2 * h would need a stage that is not tabulated, and the recurrence does half-spans
    // 16384 and 32768.
    if (h < n) {
        stages_by_recurrence(x, h);
    }
}

}  // namespace fmana
