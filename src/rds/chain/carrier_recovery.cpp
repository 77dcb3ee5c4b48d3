// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/carrier_recovery.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace fmana {
namespace {

using Complex = std::complex<double>;

// The squared baseband z = c² is a tone at twice the residual frequency in
// noise. It is summed over blocks of kBlock samples (a tone within the
// search range loses under 0.1 dB to the block sums), and the tone's
// frequency is where |Σ S[m]·e^{-jΩm}| of the block sums S peaks (the
// maximum-likelihood estimate of a tone's frequency): on a grid first, then
// by golden-section search around the grid's peak.
constexpr std::size_t kBlock = 32;
constexpr std::size_t kMaxBlocks = 1024;  // 32768 samples
// Residual frequencies searched: ±kSearch of the baseband rate, ±15 Hz at
// 10656.25 Hz. A free-running RDS subcarrier stays within 57 kHz ± 6 Hz
// (IEC 62106, 1.4), one locked to the pilot within three times its ±2 Hz.
constexpr double kSearch = 15.0 / 10656.25;
constexpr double kGridStep = 0.25;  // of the spectral main lobe's half width
constexpr int kRefinements = 30;    // golden-section steps: the bracket shrinks by 0.618^30

// Products written out: the library's complex product checks every result
// for NaN, which these finite sums never need.
Complex times(const Complex& a, const Complex& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Σ S[m]·e^{-jΩ(m·kBlock + centre)}: the block sums' tone at Ω a block,
// referred to sample 0 (each block sum's phase is that of its centre). Four
// interleaved rotations keep the products independent of each other.
Complex tone_at(std::span<const Complex> sums, double omega_block) {
    constexpr std::size_t kWays = 4;
    std::array<Complex, kWays> total{};
    std::array<Complex, kWays> turn{};
    for (std::size_t w = 0; w < kWays; ++w) {
        turn[w] = std::polar(1.0, -omega_block * static_cast<double>(w));
    }
    const Complex step = std::polar(1.0, -omega_block * static_cast<double>(kWays));
    std::size_t m = 0;
    for (; m + kWays <= sums.size(); m += kWays) {  // at most 256 steps: the turns' rounding stays near 1e-13
        for (std::size_t w = 0; w < kWays; ++w) {
            total[w] += times(sums[m + w], turn[w]);
            turn[w] = times(turn[w], step);
        }
    }
    for (std::size_t w = 0; m + w < sums.size(); ++w) {
        total[w] += times(sums[m + w], turn[w]);
    }
    const Complex sum = (total[0] + total[1]) + (total[2] + total[3]);
    const double centre = (static_cast<double>(kBlock) - 1.0) / 2.0;
    return times(sum, std::polar(1.0, -omega_block * centre / static_cast<double>(kBlock)));
}

}  // namespace

ResidualCarrier rds_residual_carrier(std::span<const double> i, std::span<const double> q) {
    ResidualCarrier r;
    const std::size_t n = std::min({i.size(), q.size(), kMaxBlocks * kBlock});
    const std::size_t block_count = n / kBlock;
    if (block_count == 0) {
        return r;
    }
    std::array<Complex, kMaxBlocks> blocks{};
    for (std::size_t k = 0; k < block_count * kBlock; ++k) {
        blocks[k / kBlock] += Complex(i[k] * i[k] - q[k] * q[k], 2.0 * i[k] * q[k]);  // (i + jq)²
    }
    const std::span<const Complex> sums(blocks.data(), block_count);

    // z turns at twice the residual frequency: Ω a block = 2·ω·kBlock.
    const double range = 2.0 * (2.0 * std::numbers::pi * kSearch) * static_cast<double>(kBlock);
    const double step = kGridStep * 2.0 * std::numbers::pi / static_cast<double>(block_count);
    double best_power = 0.0;
    double best = 0.0;
    // The grid by a whole-number index, so rounding never adds or drops a point.
    const auto grid_points = static_cast<std::size_t>(std::floor(2.0 * range / step)) + 1;
    for (std::size_t g = 0; g < grid_points; ++g) {
        const double omega = -range + static_cast<double>(g) * step;
        const double p = std::norm(tone_at(sums, omega));
        if (p > best_power) {
            best_power = p;
            best = omega;
        }
    }
    if (!(best_power > 0.0)) {
        return r;  // nothing but zeros
    }
    double lo = best - step;
    double hi = best + step;
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = hi - ratio * (hi - lo);
    double b = lo + ratio * (hi - lo);
    double pa = std::norm(tone_at(sums, a));
    double pb = std::norm(tone_at(sums, b));
    for (int k = 0; k < kRefinements; ++k) {
        if (pa > pb) {
            hi = b;
            b = a;
            pb = pa;
            a = hi - ratio * (hi - lo);
            pa = std::norm(tone_at(sums, a));
        } else {
            lo = a;
            a = b;
            pa = pb;
            b = lo + ratio * (hi - lo);
            pb = std::norm(tone_at(sums, b));
        }
    }
    const double omega_block = (lo + hi) / 2.0;
    r.omega_rad = omega_block / (2.0 * static_cast<double>(kBlock));
    r.phase_rad = std::arg(tone_at(sums, omega_block)) / 2.0;
    return r;
}

}  // namespace fmana
