// SPDX-License-Identifier: Apache-2.0
#include "demod/stereo_demux.hpp"

#include "dsp/oscillator.hpp"

#include "common/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana {
namespace {

constexpr double kRate213125_hz = 213125.0;
constexpr double kPilotFrequency_hz = 19000.0;

// Runs the audio low-pass over x in the two buffers; the result, still
// carrying the cascade's DC gain, is returned.
std::span<const double> audio_lowpass(std::span<const double> x, const BiquadCascadeTable<kAudioLowpassSections>& audio,
                                      const StereoBuffers& buffers) {
    const std::span<double> first = buffers.first.first(x.size());
    std::copy(x.begin(), x.end(), first.begin());
    return biquad_cascade(audio.sections, first, buffers.second);
}

}  // namespace

StereoFilters stereo_filters(double rate_hz) {
    if (rate_hz == kRate213125_hz) {
        return {&kAudioLowpass15Rate213125,
                {kPilotLowpass7Rate213125.sections, kPilotLowpass7Rate213125.dc_gain, &kPilotDelayRate213125}};
    }
    return {&kAudioLowpass15Rate127875,
            {kPilotLowpass7Rate127875.sections, kPilotLowpass7Rate127875.dc_gain, &kPilotDelayRate127875}};
}

StereoGrid stereo_grid(std::size_t n, double rate_hz, double output_rate_hz) {
    StereoGrid grid;
    if (rate_hz > output_rate_hz) {
        // A factor beyond n leaves no output sample; capped there so that it
        // always fits a size_t.
        const double factor = round_half_away(rate_hz / output_rate_hz);
        const double cap = static_cast<double>(n) + 1.0;
        grid.factor = factor >= cap ? n + 1 : factor >= 1.0 ? static_cast<std::size_t>(factor) : 1;
    }
    grid.count = n > kStereoSettleSamples ? (n - kStereoSettleSamples - 1) / grid.factor : 0;
    grid.output_rate_hz = rate_hz / static_cast<double>(grid.factor);
    return grid;
}

StereoOutcome demultiplex_stereo(std::span<const double> x, const StereoSettings& settings,
                                 const StereoBuffers& buffers, std::span<double> sum_out,
                                 std::span<double> difference_out) {
    StereoOutcome outcome;
    const StereoFilters filters = stereo_filters(settings.rate_hz);
    const StereoGrid grid = stereo_grid(x.size(), settings.rate_hz, settings.output_rate_hz);
    outcome.grid = grid;
    const std::size_t count = std::min({grid.count, sum_out.size(), difference_out.size()});
    const double g = 1.0 / filters.audio->dc_gain;

    // Sum signal: the low-passed multiplex from sample 700 on, less the mean
    // of every low-passed sample from there (the carrier's frequency offset).
    const std::span<const double> y = audio_lowpass(x, *filters.audio, buffers);
    double settled_sum = 0.0;
    for (std::size_t k = kStereoSettleSamples; k < y.size(); ++k) {
        settled_sum += y[k];
    }
    const double dc = g * settled_sum / static_cast<double>(y.size() - std::min(y.size(), kStereoSettleSamples));
    double power_sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = g * y[kStereoSettleSamples + i * grid.factor] - dc;
        sum_out[i] = a;
        power_sum += a * a;
    }
    outcome.sum_power_hz2 = power_sum / static_cast<double>(count);

    PilotSettings pilot_settings;
    pilot_settings.rate_hz = settings.rate_hz;
    pilot_settings.sum_power_hz2 = outcome.sum_power_hz2;
    pilot_settings.force_stereo = settings.force_stereo;
    outcome.pilot = estimate_pilot(x, filters.pilot, pilot_settings, buffers.pilot);

    std::fill(difference_out.begin(), difference_out.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
    if (!outcome.pilot.stereo) {
        return outcome;
    }

    // Difference signal: x times the regenerated 38 kHz carrier, twice the
    // pilot's frequency and phase, low-passed like the sum signal. The product
    // leaves (L-R)/2 at half amplitude, hence the factor 2. No further gain:
    // the demodulator's decimation filters pass the subcarrier's sidebands
    // (23 to 53 kHz) within 2e-5 of their gain at 1 kHz, so the sum and
    // difference signals arrive with the same gain.
    const double carrier_hz = 2.0 * (kPilotFrequency_hz - outcome.pilot.offset_hz);
    const double carrier_phase_rad =
        -2.0 * outcome.pilot.phase_rad + (settings.quadrature_carrier ? std::numbers::pi / 2.0 : 0.0);
    const double product_gain = 2.0 * settings.difference_gain;
    const std::span<double> product = buffers.first.first(x.size());
    carrier_wave(carrier_hz, settings.rate_hz, carrier_phase_rad, product, {});
    for (std::size_t k = 0; k < x.size(); ++k) {
        product[k] = product_gain * x[k] * product[k];
    }
    const std::span<const double> w = biquad_cascade(filters.audio->sections, product, buffers.second);
    for (std::size_t i = 0; i < count; ++i) {
        difference_out[i] = g * w[kStereoSettleSamples + i * grid.factor];
    }
    return outcome;
}

}  // namespace fmana
