// SPDX-License-Identifier: Apache-2.0
// FM modulation of the multiplex to complex baseband, with complex white
// Gaussian noise at a carrier-to-noise ratio.
#include "check.hpp"
#include "gaussian.hpp"

#include <fmana/synth.hpp>

#include <cmath>
#include <numbers>

namespace fmana::synth {
namespace {

// Turns a multiplex in Hz into complex baseband by accumulating phase, then adds complex Gaussian
// noise if a carrier-to-noise ratio is set. generate_capture is the full path: it works out the
// sample count, has compose_multiplex build the signal, passes multiplex_hz to fm_modulate and
// copies the modulator settings into the ground truth. fm_modulate also works alone, so it repeats
// check_modulator and tests every instantaneous frequency before allocating its output.
constexpr double kPi = std::numbers::pi;

void check_modulator(const FmModulatorSettings& settings) {
    detail::require_positive(settings.rate_hz, "modulator rate");
    detail::require(
        std::isfinite(settings.carrier_offset_hz) && std::abs(settings.carrier_offset_hz) < settings.rate_hz / 2.0,
        "carrier offset must be finite and below half the rate");
    detail::require_finite(settings.initial_phase_rad, "initial phase");
    detail::require_non_negative(settings.amplitude, "amplitude");
    // The noise bandwidth is used only together with a carrier-to-noise ratio, so it goes
    // unchecked without one.
    if (settings.carrier_to_noise_db) {
        detail::require_finite(*settings.carrier_to_noise_db, "carrier-to-noise ratio");
        detail::require(std::isfinite(settings.noise_bandwidth_hz) && settings.noise_bandwidth_hz > 0.0 &&
                            settings.noise_bandwidth_hz <= settings.rate_hz,
                        "noise bandwidth must lie in (0, rate]");
    }
}

// Wraps a phase into [-π, π).
double wrap(double phase_rad) {
    // Example: 3.5 rad lies one turn too high and becomes -2.783. Wrapping at each step keeps the
    // accumulator small, so rounding error does not grow with its magnitude.
    return phase_rad - 2.0 * kPi * std::floor((phase_rad + kPi) / (2.0 * kPi));
}

}  // namespace

std::vector<std::complex<double>> fm_modulate(std::span<const double> multiplex_hz,
                                              const FmModulatorSettings& settings) {
    check_modulator(settings);
    const double half_rate = settings.rate_hz / 2.0;
    for (std::size_t n = 0; n < multiplex_hz.size(); ++n) {
        // Below half the rate, each phase step stays under π in size; a larger one would alias.
        // Example: at 200000 Hz, an offset of 50000 plus a sample of 60000 gives 110000 and
        // throws.
        const double f = settings.carrier_offset_hz + multiplex_hz[n];
        detail::require(
            std::isfinite(f) && std::abs(f) < half_rate,
            "instantaneous frequency at sample " + std::to_string(n) + " is not finite or not below half the rate");
    }
    std::vector<std::complex<double>> iq(multiplex_hz.size());
    // Rectangular integration: the phase step into sample n is 2π(f_c + m[n])/fs.
    const double radians_per_hz = 2.0 * kPi / settings.rate_hz;
    double phase = wrap(settings.initial_phase_rad);
    for (std::size_t n = 0; n < multiplex_hz.size(); ++n) {
        // The step is added before the sample is written, so iq[0] already includes the first step
        // and is not at initial_phase_rad itself.
        phase = wrap(phase + radians_per_hz * (settings.carrier_offset_hz + multiplex_hz[n]));
        iq[n] = std::polar(settings.amplitude, phase);
    }
    if (settings.carrier_to_noise_db) {
        // Carrier power A²; noise power A²/10^(C/N/10) within the stated
        // bandwidth, so fs/B times that over the whole band, half in I, half in Q.
        const double carrier_power = settings.amplitude * settings.amplitude;
        // Example: amplitude 1, 20 dB, rate 240000 and bandwidth 120000 give 0.01 · 2 = 0.02,
        // hence a sigma of 0.1.
        const double noise_power = carrier_power * std::pow(10.0, -*settings.carrier_to_noise_db / 10.0) *
                                   settings.rate_hz / settings.noise_bandwidth_hz;
        const double sigma = std::sqrt(noise_power / 2.0);
        // Stream 100 differs from streams 0 and 1 of the audio channels, so equal seeds do not
        // repeat their noise here.
        detail::GaussianSource source(detail::stream_seed(settings.seed, 100));
        for (std::complex<double>& x : iq) {
            const double i = source.next();
            const double q = source.next();
            x += std::complex<double>(sigma * i, sigma * q);
        }
    }
    return iq;
}

Capture generate_capture(const MultiplexSettings& settings, const FmModulatorSettings& modulator, double duration_s) {
    detail::require_positive(duration_s, "duration");
    check_modulator(modulator);
    const double samples = std::round(duration_s * modulator.rate_hz);
    // Tested as a double, so the later cast to size_t only sees values in range.
    detail::require(samples >= 1.0 && samples <= detail::kMaxSamples,
                    "duration gives " + number_text(samples) + " samples; the generator makes 1 to " +
                        std::to_string(static_cast<long long>(detail::kMaxSamples)) + " at once");
    Capture capture;
    capture.rate_hz = modulator.rate_hz;
    capture.truth = compose_multiplex(settings, modulator.rate_hz, static_cast<std::size_t>(samples));
    capture.iq = fm_modulate(capture.truth.multiplex_hz, modulator);
    GroundTruth& truth = capture.truth;
    truth.carrier_offset_hz = modulator.carrier_offset_hz;
    truth.amplitude = modulator.amplitude;
    truth.initial_phase_rad = modulator.initial_phase_rad;
    truth.carrier_to_noise_db = modulator.carrier_to_noise_db;
    if (modulator.carrier_to_noise_db) {
        truth.noise_bandwidth_hz = modulator.noise_bandwidth_hz;
        // Repeats the noise formula of fm_modulate, which does not report its value; the two must
        // change together.
        truth.noise_power = modulator.amplitude * modulator.amplitude *
                            std::pow(10.0, -*modulator.carrier_to_noise_db / 10.0) * modulator.rate_hz /
                            modulator.noise_bandwidth_hz;
    }
    return capture;
}

}  // namespace fmana::synth
