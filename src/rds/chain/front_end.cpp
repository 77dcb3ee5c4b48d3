// SPDX-License-Identifier: Apache-2.0
#include "rds/chain/front_end.hpp"
#include "dsp/decimate_fir.hpp"
#include "dsp/iq_decimator.hpp"
#include "rds/chain/rds_messages.hpp"
#include "rds/code/rds_tables.hpp"
#include "rds/code/rds_types.hpp"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace fmana {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A copy of our own: passing the standard's inline constant by reference would
// make the library export it.
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr std::size_t kSecondDecimation = 4;
// Samples mixed at a time: the oscillator's phasor is set from its phase at
// the start of every block and rotated within it (no transcendental call per
// sample, and no rounding that builds up). A multiple of 3, 4 and 5, so every
// block gives whole outputs of both stages.
constexpr std::size_t kBlock = 480;

// Mixes with √2·e^{-j(ωs + φ)} and decimates in two stages: the in-phase
// branch into i, and when q is not empty the quadrature branch into q. Only
// whole outputs of both stages are formed. Returns the outputs written.
std::size_t mix_and_decimate(const SplitSignal& x, std::size_t decimation, double omega, double phase,
                             std::span<double> i, std::span<double> q) {
    const std::size_t count = rds_baseband_count(x.size(), decimation);
    const std::size_t used = count * decimation * kSecondDecimation;
    IqDecimator first(decimation == 3 ? DecimatorSettings{.taps = kRdsFirstStage21, .factor = 3}
                                      : DecimatorSettings{.taps = kRdsFirstStage41, .factor = 5});
    IqDecimator second({.taps = kRdsSecondStage61, .factor = kSecondDecimation});
    // The oscillator within a block, √2·e^{-jωk}, once; each block turns it
    // by its own starting phase. No sample's value depends on the previous
    // one's, so the mixing loop vectorises.
    std::array<std::complex<double>, kBlock> table{};
    for (std::size_t k = 0; k < kBlock; ++k) {
        table[k] = std::polar(kSqrt2, -omega * static_cast<double>(k));
    }
    std::array<double, kBlock> samples{};
    std::array<std::complex<double>, kBlock> mixed{};
    std::array<std::complex<double>, kBlock / 3> stage1{};
    std::array<std::complex<double>, kBlock / 12> stage2{};
    std::size_t written = 0;
    for (std::size_t from = 0; from < used; from += kBlock) {
        const std::size_t n = std::min(kBlock, used - from);
        x.copy(from, std::span(samples).first(n));
        const std::complex<double> start =
            std::polar(1.0, -std::fmod(omega * static_cast<double>(from) + phase, kTwoPi));
        const double c = start.real();
        const double s = start.imag();
        for (std::size_t k = 0; k < n; ++k) {
            // Written out: the library's complex product would check every result for NaN.
            const double osc_re = c * table[k].real() - s * table[k].imag();
            const double osc_im = c * table[k].imag() + s * table[k].real();
            mixed[k] = {samples[k] * osc_re, samples[k] * osc_im};
        }
        const std::size_t m1 = first.process(std::span(mixed).first(n), stage1);
        const std::size_t m2 = second.process(std::span(stage1).first(m1), stage2);
        for (std::size_t k = 0; k < m2; ++k) {
            i[written + k] = stage2[k].real();
        }
        if (!q.empty()) {
            for (std::size_t k = 0; k < m2; ++k) {
                q[written + k] = stage2[k].imag();
            }
        }
        written += m2;
    }
    return written;
}

// Group delay of the two linear-phase stages, in multiplex samples.
double delay_samples(std::size_t decimation) {
    const double first = decimation == 3 ? (kRdsFirstStage21.size() - 1) / 2.0 : (kRdsFirstStage41.size() - 1) / 2.0;
    return first + static_cast<double>(decimation) * (kRdsSecondStage61.size() - 1) / 2.0;
}

double wrap_pi(double angle) {
    return std::remainder(angle, kTwoPi);
}

}  // namespace

std::size_t rds_baseband_count(std::size_t count, std::size_t decimation) {
    return decimation == 0 ? 0 : count / decimation / kSecondDecimation;
}

FrontEndResult rds_front_end(const SplitSignal& multiplex, const FrontEndSettings& settings, std::span<double> baseband,
                             std::span<double> quadrature) {
    FrontEndResult result;
    const std::size_t decimation = rds_first_decimation(settings.rate_hz);
    if (decimation == 0) {
        result.message = rds_message::kUnsupportedRate;
        return result;
    }
    const std::size_t count = rds_baseband_count(multiplex.size(), decimation);
    if (baseband.size() < count || (settings.carrier_from_signal && quadrature.size() < count)) {
        result.outcome = FrontEndOutcome::no_room;
        result.message = rds_message::kBadCount;
        return result;
    }
    result.decimation = decimation;
    const double factor = static_cast<double>(decimation * kSecondDecimation);
    result.baseband_rate_hz = settings.rate_hz / factor;

    if (!settings.carrier_from_signal) {
        // The RDS carrier is the pilot's third harmonic.
        result.carrier = {3.0 * settings.pilot_offset_hz, settings.phase_offset_rad - 3.0 * settings.pilot_phase_rad};
        const double omega = kTwoPi * (kRdsSubcarrier_hz + result.carrier.offset_hz) / settings.rate_hz;
        result.baseband_count = mix_and_decimate(multiplex, decimation, omega, result.carrier.phase_rad, baseband, {});
    } else {
        // Mixed with the nominal carrier, then turned by the residual carrier
        // that the complex baseband shows.
        const double omega0 = kTwoPi * kRdsSubcarrier_hz / settings.rate_hz;
        result.baseband_count = mix_and_decimate(multiplex, decimation, omega0, 0.0, baseband, quadrature);
        const auto i = baseband.first(result.baseband_count);
        const auto q = quadrature.first(result.baseband_count);
        const ResidualCarrier residual = rds_residual_carrier(i, q);
        const std::complex<double> step = std::polar(1.0, -residual.omega_rad);
        std::complex<double> turn;
        for (std::size_t n = 0; n < i.size(); ++n) {
            if (n % kBlock == 0) {
                turn = std::polar(1.0, -(residual.omega_rad * static_cast<double>(n) + residual.phase_rad));
            }
            i[n] = i[n] * turn.real() - q[n] * turn.imag();
            turn *= step;
        }
        // Back to the multiplex's sample clock: the residual's phase is that
        // of baseband sample 0, which left the filters delay_samples() after
        // multiplex sample 0.
        const double omega_in = residual.omega_rad / factor;
        result.carrier.offset_hz = omega_in / kTwoPi * settings.rate_hz;
        result.carrier.phase_rad = wrap_pi(residual.phase_rad + omega_in * delay_samples(decimation));
    }

    if (settings.high_pass) {
        FirDecimator high_pass({.taps = kRdsHighPass51, .factor = 1});
        std::array<double, kBlock> chunk{};
        for (std::size_t from = 0; from < result.baseband_count; from += kBlock) {
            const std::size_t n = std::min(kBlock, result.baseband_count - from);
            std::copy_n(baseband.begin() + static_cast<std::ptrdiff_t>(from), n, chunk.begin());
            high_pass.process(std::span(chunk).first(n), baseband.subspan(from, n));
        }
    }
    result.outcome = FrontEndOutcome::done;
    return result;
}

}  // namespace fmana
