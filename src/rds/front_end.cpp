#include "rds/front_end.hpp"
#include "demod/decimate_fir.hpp"
#include "rds/rds_messages.hpp"
#include "rds/rds_tables.hpp"
#include "rds/rds_types.hpp"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace fmana {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kSecondDecimation = 4;
constexpr double kLoopGainLow = 0.0037;   // at 127875 Hz
constexpr double kLoopGainHigh = 0.0008;  // at 213125 Hz
// Samples mixed at a time: the oscillator's phasor is set from its phase at
// the start of every block and rotated within it (no transcendental call per
// sample, and no rounding that builds up).
constexpr std::size_t kBlock = 480;

CarrierEstimate carrier_of(const SplitSignal& multiplex, const FrontEndSettings& s, std::size_t decimation) {
    if (!s.carrier_from_loop) {
        // The RDS carrier is the pilot's third harmonic.
        return {3.0 * s.pilot_offset_hz, s.phase_offset_rad - 3.0 * s.pilot_phase_rad};
    }
    const double gain = s.loop_gain >= 0.0 ? s.loop_gain : (decimation == 5 ? kLoopGainHigh : kLoopGainLow);
    return RdsCarrierPll(s.rate_hz, gain).estimate(multiplex);
}

}  // namespace

std::size_t rds_first_decimation(double rate_hz) {
    if (std::abs(rate_hz - kRdsMultiplexRate_hz) <= kRdsRateTolerance_hz) {
        return 3;
    }
    if (std::abs(rate_hz - kRdsMultiplexRateHigh_hz) <= kRdsRateTolerance_hz) {
        return 5;
    }
    return 0;
}

std::size_t rds_baseband_count(std::size_t count, std::size_t decimation) {
    return decimation == 0 ? 0 : count / decimation / kSecondDecimation;
}

FrontEndResult rds_front_end(const SplitSignal& multiplex, const FrontEndSettings& settings,
                             std::span<double> baseband) {
    FrontEndResult result;
    const std::size_t decimation = rds_first_decimation(settings.rate_hz);
    if (decimation == 0) {
        result.message = rds_message::kUnsupportedRate;
        return result;
    }
    const std::size_t out_count = rds_baseband_count(multiplex.size(), decimation);
    if (baseband.size() < out_count) {
        result.outcome = FrontEndOutcome::no_room;
        result.message = rds_message::kBadCount;
        return result;
    }
    result.decimation = decimation;
    result.baseband_rate_hz = settings.rate_hz / static_cast<double>(decimation * kSecondDecimation);
    result.carrier = carrier_of(multiplex, settings, decimation);

    FirDecimator first = decimation == 3 ? FirDecimator(kRdsFirstStage21, 3) : FirDecimator(kRdsFirstStage41, 5);
    FirDecimator second(kRdsSecondStage61, kSecondDecimation);
    const double omega = kTwoPi * (kRdsSubcarrier_hz + result.carrier.offset_hz) / settings.rate_hz;
    const std::complex<double> step(std::cos(omega), std::sin(omega));

    // Only whole outputs of both stages are formed: the input ends at
    // 4·D·out_count samples, so no stage keeps a partial output.
    const std::size_t used = out_count * decimation * kSecondDecimation;
    std::array<double, kBlock> mixed{};
    std::array<double, kBlock / 3> stage1{};
    std::size_t written = 0;
    for (std::size_t from = 0; from < used; from += kBlock) {
        const std::size_t n = std::min(kBlock, used - from);
        multiplex.copy(from, std::span(mixed).first(n));
        const double phase = std::fmod(omega * static_cast<double>(from) + result.carrier.phase_rad, kTwoPi);
        std::complex<double> oscillator = std::polar(std::numbers::sqrt2, phase);
        for (std::size_t k = 0; k < n; ++k) {
            mixed[k] *= oscillator.real();
            oscillator *= step;
        }
        const std::size_t m1 = first.process(std::span(mixed).first(n), stage1);
        written += second.process(std::span(stage1).first(m1), baseband.subspan(written));
    }
    if (settings.high_pass) {
        FirDecimator high_pass(kRdsHighPass51, 1);
        std::array<double, kBlock> chunk{};
        for (std::size_t from = 0; from < written; from += kBlock) {
            const std::size_t n = std::min(kBlock, written - from);
            std::copy_n(baseband.begin() + static_cast<std::ptrdiff_t>(from), n, chunk.begin());
            high_pass.process(std::span(chunk).first(n), baseband.subspan(from, n));
        }
    }
    result.outcome = FrontEndOutcome::done;
    result.baseband_count = written;
    return result;
}

}  // namespace fmana
