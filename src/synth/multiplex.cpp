// SPDX-License-Identifier: Apache-2.0
// The FM stereo multiplex (ITU-R BS.450): (L+R)/2 + (L-R)/2 · sin(2θ) + pilot
// sin(θ), θ = 2π(19000 + Δf)t + ψ, plus the RDS subcarrier sin(3θ + φ)
// (locked to the third harmonic of the pilot; free at 57 kHz when mono).
#include "audio_internal.hpp"
#include "check.hpp"

#include <fmana/synth.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fmana::synth {
namespace {

// Builds the stereo or mono multiplex in Hz of deviation, along with the ground truth describing
// it. compose_multiplex checks the settings, renders both audio channels, lets compose_rds fill in
// the RDS fields, and splits the signal into audio, which one gain scales, and rest, which holds
// pilot and RDS at fixed level. The gain is either given or solved for a target peak, so it can
// only be settled once rest is complete. Phases come from the sample index, not an accumulator,
// which keeps pilot, stereo subcarrier and RDS locked together.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kBitsPerGroup = 104;
// Pulses reach 8 bit periods back in time, so bits up to 9 periods after the
// end are sent too, as a running transmitter would have.
constexpr double kTrailingBits = 9.0;

void check_settings(const MultiplexSettings& settings) {
    detail::require_finite(settings.pilot.deviation_hz, "pilot deviation");
    detail::require_finite(settings.pilot.phase_rad, "pilot phase");
    detail::require(
        std::isfinite(settings.pilot.frequency_offset_hz) && std::abs(settings.pilot.frequency_offset_hz) < 1000.0,
        "pilot frequency offset must be finite and within ±1000 Hz");
    detail::require_finite(settings.rds.deviation_hz, "RDS deviation");
    detail::require_finite(settings.rds.phase_rad, "RDS phase");
    detail::require(std::isfinite(settings.rds.free_frequency_offset_hz) &&
                        std::abs(settings.rds.free_frequency_offset_hz) < 3000.0,
                    "RDS carrier offset must be finite and within ±3000 Hz");
    detail::require(
        std::isfinite(settings.rds.bit_rate_error_ppm) && std::abs(settings.rds.bit_rate_error_ppm) <= 1000.0,
        "RDS bit rate error must be finite and within ±1000 ppm");
    // Exactly one of the two level settings is in force, and only that one is checked. An audio
    // deviation of 0 is allowed and mutes the audio.
    if (settings.audio_deviation_hz) {
        detail::require_non_negative(*settings.audio_deviation_hz, "audio deviation");
    } else {
        detail::require_positive(settings.total_peak_deviation_hz, "total peak deviation");
    }
}

// Phase in radians of f·n/fs + phase, reduced to one cycle before scaling.
double phase_at(double frequency_hz, double rate_hz, std::size_t n, double phase_rad) {
    const double cycles = frequency_hz / rate_hz * static_cast<double>(n);
    // Example: 19000 Hz at 190000 Hz and n = 25 is 2.5 cycles, reduced to 0.5, so π. Callers may
    // double or triple the result, because the dropped whole cycles stay whole under an integer
    // factor.
    return kTwoPi * (cycles - std::floor(cycles)) + phase_rad;
}

// Returns max |k·a[n] + b[n]| and stores its first index in *at. If every value is 0, *at is not
// written, so the caller must initialise it.
double peak_of(std::span<const double> a, double k, std::span<const double> b, std::size_t* at) {
    double peak = 0.0;
    for (std::size_t n = 0; n < a.size(); ++n) {
        const double v = std::abs(k * a[n] + b[n]);
        if (v > peak) {
            peak = v;
            *at = n;
        }
    }
    return peak;
}

// The audio gain k >= 0 with max_n |k·a[n] + b[n]| = target. The maximum is a
// convex, piecewise-linear function of k, so Newton's method started above
// the root descends onto it monotonically, in a few steps.
double audio_gain_for_peak(std::span<const double> audio, std::span<const double> rest, double target) {
    std::size_t at = 0;
    double audio_peak = 0.0;
    for (double v : audio) {
        audio_peak = std::max(audio_peak, std::abs(v));
    }
    const double rest_peak = peak_of(audio, 0.0, rest, &at);
    // At k = 0 the peak equals rest_peak. It must start below the target, or raising the audio
    // gain could not bring the peak up to it.
    detail::require(rest_peak < target, "pilot and RDS alone reach " + number_text(rest_peak) +
                                            " Hz, not below the total peak deviation " + number_text(target) + " Hz");
    // No gain can change a silent signal, and dividing by its peak would fail. Empty spans also
    // leave here, before audio[at] is read.
    if (audio_peak == 0.0) {
        return 0.0;
    }
    // At this gain the loudest audio sample gives at least k·audio_peak - rest_peak = target, so
    // the start is never below the root. Example: target 75000, rest 10000 and audio peak 1 give k
    // = 85000.
    double k = (target + rest_peak) / audio_peak;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double peak = peak_of(audio, k, rest, &at);
        // Derivative of |k·a + b| at the peak sample: the sign of the sum times a. A negative sum
        // with a = -0.5 gives +0.5.
        const double slope = (k * audio[at] + rest[at] >= 0.0 ? 1.0 : -1.0) * audio[at];
        // For a 75000 Hz target the tolerance is 7.5e-9 Hz. The slope test prevents a division by
        // zero or a step upwards.
        if (peak - target <= 1e-13 * target || slope <= 0.0) {
            break;
        }
        k -= (peak - target) / slope;
    }
    return k;
}

void compose_rds(const MultiplexSettings& settings, double rate_hz, std::size_t count, GroundTruth& truth) {
    truth.rds = true;
    truth.rds_deviation_hz = settings.rds.deviation_hz;
    truth.rds_carrier_hz =
        settings.stereo ? 3.0 * truth.pilot_frequency_hz : kRdsSubcarrier_hz + settings.rds.free_frequency_offset_hz;
    truth.rds_phase_rad =
        settings.stereo ? 3.0 * settings.pilot.phase_rad + settings.rds.phase_rad : settings.rds.phase_rad;
    // A carrier of 57000 Hz gives 1187.5 bit/s, and an error of 100 ppm raises that to 1187.61875.
    // A pilot offset shifts the bit rate too in stereo, through the carrier.
    truth.rds_bit_rate_hz = truth.rds_carrier_hz / 48.0 * (1.0 + settings.rds.bit_rate_error_ppm * 1e-6);

    const double bits_needed = std::ceil(static_cast<double>(count) / rate_hz * truth.rds_bit_rate_hz) + kTrailingBits;
    const std::vector<RdsGroup> cycle = rds_program_cycle(settings.rds.program);
    detail::require(!cycle.empty(), "RDS program has no groups");
    // Example: one second at 1187.5 bit/s needs 1188 + 9 = 1197 bits, which rounds up to 12 whole
    // groups or 1248 bits.
    const auto groups = static_cast<std::size_t>(std::ceil(bits_needed / static_cast<double>(kBitsPerGroup)));
    truth.rds_groups.reserve(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        truth.rds_groups.push_back(cycle[g % cycle.size()]);
    }
    truth.rds_bits = rds_group_bits(truth.rds_groups);
    // Flipped before differential encoding, so each flip stays a single wrong bit after
    // differential decoding. truth.rds_bits therefore holds the bits with the errors in them.
    rds_flip_bits(truth.rds_bits, settings.rds.bit_errors);
    truth.rds_bit_errors = settings.rds.bit_errors;

    const std::vector<std::uint8_t> coded = rds_differential_encode(truth.rds_bits);
    truth.rds_baseband.resize(count);
    rds_biphase_waveform(coded, truth.rds_bit_rate_hz, rate_hz, 0.0, truth.rds_baseband);
}

}  // namespace

GroundTruth compose_multiplex(const MultiplexSettings& settings, double rate_hz, std::size_t count) {
    detail::check_audio(settings.left, settings.right, rate_hz, count);
    check_settings(settings);
    GroundTruth truth;
    truth.rate_hz = rate_hz;
    truth.stereo = settings.stereo;
    truth.pilot_frequency_hz = kPilotFrequency_hz + settings.pilot.frequency_offset_hz;
    if (settings.stereo) {
        truth.pilot_deviation_hz = settings.pilot.deviation_hz;
        truth.pilot_phase_rad = settings.pilot.phase_rad;
    }
    // The RDS band reaches 2375 Hz either side of its carrier: three times the
    // pilot, or the free carrier when mono.
    const double rds_carrier_hz =
        settings.stereo ? 3.0 * truth.pilot_frequency_hz : kRdsSubcarrier_hz + settings.rds.free_frequency_offset_hz;
    // With a nominal pilot this is 59500 Hz with RDS, so the rate must exceed 119000 Hz, and 53000
    // Hz without it, so 106000 Hz. Mono gets the same limit as stereo.
    const double highest_hz = settings.rds.enabled ? rds_carrier_hz + 2500.0 : 2.0 * truth.pilot_frequency_hz + 15000.0;
    detail::require(rate_hz > 2.0 * highest_hz, "sample rate " + number_text(rate_hz) +
                                                    " Hz is too low for the multiplex (needs more than " +
                                                    number_text(2.0 * highest_hz) + " Hz)");

    std::vector<double> left(count);
    std::vector<double> right(count);
    detail::render_channel(settings.left, 0, settings.pre_emphasis, rate_hz, left, truth.tones);
    detail::render_channel(settings.right, 1, settings.pre_emphasis, rate_hz, right, truth.tones);
    // Needs pilot_frequency_hz set above, and must finish before the loop below reads
    // rds_baseband.
    if (settings.rds.enabled) {
        compose_rds(settings, rate_hz, count, truth);
    }

    // audio[n]: the audio part at full-scale gain 1; rest[n]: pilot and RDS in Hz.
    std::vector<double> audio(count);
    std::vector<double> rest(count, 0.0);
    for (std::size_t n = 0; n < count; ++n) {
        const double sum = 0.5 * (left[n] + right[n]);
        if (settings.stereo) {
            const double theta = phase_at(truth.pilot_frequency_hz, rate_hz, n, settings.pilot.phase_rad);
            // Swings between the channels: sin(2θ) = 1 yields left and -1 yields right, so the
            // audio never exceeds the louder of the two.
            audio[n] = sum + 0.5 * (left[n] - right[n]) * std::sin(2.0 * theta);
            rest[n] = truth.pilot_deviation_hz * std::sin(theta);
        } else {
            audio[n] = sum;
        }
        if (truth.rds) {
            const double carrier =
                settings.stereo ? 3.0 * phase_at(truth.pilot_frequency_hz, rate_hz, n, settings.pilot.phase_rad) +
                                      settings.rds.phase_rad
                                : phase_at(truth.rds_carrier_hz, rate_hz, n, settings.rds.phase_rad);
            rest[n] += truth.rds_deviation_hz * truth.rds_baseband[n] * std::sin(carrier);
        }
    }

    truth.audio_deviation_hz = settings.audio_deviation_hz
                                   ? *settings.audio_deviation_hz
                                   : audio_gain_for_peak(audio, rest, settings.total_peak_deviation_hz);
    truth.multiplex_hz.resize(count);
    double power = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double m = truth.audio_deviation_hz * audio[n] + rest[n];
        truth.multiplex_hz[n] = m;
        // Measured on the finished samples, so it also holds when the audio deviation was given
        // directly and no target peak applied.
        truth.peak_deviation_hz = std::max(truth.peak_deviation_hz, std::abs(m));
        power += m * m;
    }
    truth.rms_deviation_hz = count > 0 ? std::sqrt(power / static_cast<double>(count)) : 0.0;
    for (ToneTruth& tone : truth.tones) {
        // Possible only now that the gain is known. Example: an emphasised amplitude of 1.05 at a
        // gain of 60000 gives 63000 Hz.
        tone.deviation_hz = tone.emphasised_amplitude * truth.audio_deviation_hz;
    }
    return truth;
}

MultiplexSettings default_multiplex_settings() {
    MultiplexSettings settings;
    // With the right channel silent, the sum and difference signals are equal, so in stereo this
    // one tone exercises both.
    settings.left.tones.push_back(ToneSettings{1000.0, 1.0, 0.0});
    settings.rds.program.radiotext = "fmana test signal: 1 kHz in the left channel";
    return settings;
}

}  // namespace fmana::synth
