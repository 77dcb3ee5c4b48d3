// SPDX-License-Identifier: Apache-2.0
// Audio channels of the generator: tones, harmonics and band-limited noise,
// with the 50 us / 75 us pre-emphasis of FM broadcasting.
#include "audio_internal.hpp"
#include "check.hpp"
#include "gaussian.hpp"
#include "noise_lowpass.hpp"

#include <fmana/synth.hpp>

#include <cmath>
#include <complex>
#include <numbers>

namespace fmana::synth {
namespace {

// Renders an audio channel as a sum of sines plus optional Gaussian noise, and records a ToneTruth
// for each sine it writes. collect_tones first flattens the settings into a list with pre-emphasis
// already folded into amplitude and phase, render_channel then overwrites the output with those
// sines, and add_noise adds to what is there. Tones get the exact analogue response, whereas noise
// runs through the discrete PreEmphasisFilter. render_channel validates nothing itself, so
// check_audio has to run before it.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

void check_channel(const ChannelSettings& channel, const char* side, double rate_hz) {
    const std::string name(side);
    for (const ToneSettings& tone : channel.tones) {
        detail::require(
            std::isfinite(tone.frequency_hz) && tone.frequency_hz >= 0.0 && tone.frequency_hz < rate_hz / 2.0,
            name + " tone frequency must lie in [0, rate/2)");
        detail::require_finite(tone.amplitude, (name + " tone amplitude").c_str());
        detail::require_finite(tone.phase_rad, (name + " tone phase").c_str());
    }
    for (const HarmonicSettings& series : channel.harmonics) {
        // A fundamental at or above half the rate passes this check; collect_tones then simply
        // adds nothing for the series.
        detail::require(std::isfinite(series.fundamental_hz) && series.fundamental_hz > 0.0,
                        name + " harmonic fundamental must be a positive finite frequency");
        for (double amplitude : series.amplitudes) {
            detail::require_finite(amplitude, (name + " harmonic amplitude").c_str());
        }
    }
    detail::require_non_negative(channel.noise.rms, (name + " noise RMS").c_str());
    detail::require_non_negative(channel.noise.bandwidth_hz, (name + " noise bandwidth").c_str());
}

// The tones of one channel: plain tones, then each harmonic series (harmonics
// at or above half the rate are left out, as a band-limited source would).
void collect_tones(const ChannelSettings& channel, int index, PreEmphasis emphasis, double rate_hz,
                   std::vector<ToneTruth>& tones) {
    const double tau_s = pre_emphasis_tau_s(emphasis);
    auto add = [&](double frequency_hz, double amplitude, double phase_rad, int harmonic) {
        // Analogue pre-emphasis 1 + j2πfτ: gain and phase lead.
        const std::complex<double> gain(1.0, kTwoPi * frequency_hz * tau_s);
        ToneTruth tone;
        tone.channel = index;
        tone.frequency_hz = frequency_hz;
        tone.amplitude = amplitude;
        tone.phase_rad = phase_rad;
        // Example: at 3183.1 Hz with 50 us, 2πfτ is 1, so the amplitude grows by √2 (3 dB) and the
        // phase leads by π/4.
        tone.emphasised_amplitude = amplitude * std::abs(gain);
        tone.emphasised_phase_rad = phase_rad + std::arg(gain);
        tone.harmonic = harmonic;
        tones.push_back(tone);
    };
    for (const ToneSettings& tone : channel.tones) {
        add(tone.frequency_hz, tone.amplitude, tone.phase_rad, 1);
    }
    for (const HarmonicSettings& series : channel.harmonics) {
        for (std::size_t k = 0; k < series.amplitudes.size(); ++k) {
            const double frequency_hz = series.fundamental_hz * static_cast<double>(k + 1);
            // At 48000 Hz a 10000 Hz fundamental keeps indexes 0 and 1 (10000 and 20000 Hz) and
            // drops index 2 (30000 Hz). Plain tones that high are rejected by check_channel
            // instead.
            if (frequency_hz < rate_hz / 2.0) {
                add(frequency_hz, series.amplitudes[k], 0.0, static_cast<int>(k + 1));
            }
        }
    }
}

void add_noise(const NoiseSettings& noise, int index, PreEmphasis emphasis, double rate_hz, std::span<double> out) {
    if (noise.rms == 0.0 || out.empty()) {
        return;
    }
    std::vector<double> samples(out.size());
    // The channel index selects the stream, so left and right get different noise even when both
    // use the same seed.
    detail::GaussianSource source(detail::stream_seed(noise.seed, static_cast<std::uint64_t>(index)));
    for (double& x : samples) {
        x = source.next();
    }
    double power_gain = 1.0;
    // A bandwidth of 0, or one at or above half the rate, leaves the noise white. The test also
    // keeps the cut-off inside the range NoiseLowPass requires.
    if (noise.bandwidth_hz > 0.0 && noise.bandwidth_hz < rate_hz / 2.0) {
        detail::NoiseLowPass lowpass(noise.bandwidth_hz, rate_hz);
        power_gain = lowpass.noise_power_gain();
        lowpass.process(samples);
    }
    PreEmphasisFilter filter(emphasis, rate_hz);
    filter.process(samples);
    // Only the low-pass loss is undone: a power gain of 0.25 doubles the scale. The pre-emphasis
    // gain is left in, so noise.rms is the level before emphasis and the emphasised noise comes
    // out stronger.
    const double scale = noise.rms / std::sqrt(power_gain);
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] += scale * samples[n];
    }
}

}  // namespace

double pre_emphasis_tau_s(PreEmphasis emphasis) noexcept {
    switch (emphasis) {
        case PreEmphasis::none:
            return 0.0;
        case PreEmphasis::us50:
            return 50e-6;
        case PreEmphasis::us75:
            return 75e-6;
    }
    // Reached only for a value outside the enumerators; 0 then means no emphasis.
    return 0.0;
}

double pre_emphasis_gain_db(PreEmphasis emphasis, double frequency_hz) noexcept {
    const double x = kTwoPi * frequency_hz * pre_emphasis_tau_s(emphasis);
    // Same as 20·log10|1 + jx|. Example: 15000 Hz with 50 us gives x = 4.71 and about 13.7 dB.
    return 10.0 * std::log10(1.0 + x * x);
}

PreEmphasisFilter::PreEmphasisFilter(PreEmphasis emphasis, double rate_hz) {
    const double tau_s = pre_emphasis_tau_s(emphasis);
    if (tau_s > 0.0 && rate_hz > 0.0) {
        // The gain makes a constant input pass unchanged, since gain·(1 - zero) = 1. Example: 50
        // us at 48000 Hz gives a zero of 0.659 and a gain of 2.93.
        zero_ = std::exp(-1.0 / (tau_s * rate_hz));
        gain_ = 1.0 / (1.0 - zero_);
    }
}

void PreEmphasisFilter::process(std::span<double> samples) noexcept {
    for (double& x : samples) {
        // The input is saved because x is overwritten in place, while the next step needs the
        // unfiltered value. previous_ outlives the call, so consecutive blocks filter like one
        // long signal.
        const double input = x;
        x = gain_ * (input - zero_ * previous_);
        previous_ = input;
    }
}

namespace detail {

void render_channel(const ChannelSettings& channel, int index, PreEmphasis emphasis, double rate_hz,
                    std::span<double> out, std::vector<ToneTruth>& tones) {
    // tones may already hold the other channel's entries; starting here keeps them out of this
    // channel's output.
    const std::size_t first_tone = tones.size();
    collect_tones(channel, index, emphasis, rate_hz, tones);
    std::fill(out.begin(), out.end(), 0.0);
    for (std::size_t t = first_tone; t < tones.size(); ++t) {
        const ToneTruth& tone = tones[t];
        // Cycles per sample, reduced so the phase stays exact over long signals.
        const double cycles_per_sample = tone.frequency_hz / rate_hz;
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double cycles = cycles_per_sample * static_cast<double>(n);
            out[n] += tone.emphasised_amplitude *
                      std::sin(kTwoPi * (cycles - std::floor(cycles)) + tone.emphasised_phase_rad);
        }
    }
    add_noise(channel.noise, index, emphasis, rate_hz, out);
}

void check_audio(const ChannelSettings& left, const ChannelSettings& right, double rate_hz, std::size_t count) {
    require_positive(rate_hz, "sample rate");
    require(static_cast<double>(count) <= kMaxSamples, "sample count " + std::to_string(count) + " exceeds the " +
                                                           std::to_string(static_cast<long long>(kMaxSamples)) +
                                                           " samples the generator makes at once");
    check_channel(left, "left", rate_hz);
    check_channel(right, "right", rate_hz);
}

}  // namespace detail

AudioSignal generate_audio(const ChannelSettings& left, const ChannelSettings& right, PreEmphasis emphasis,
                           double rate_hz, std::size_t count) {
    // Runs before the buffers are sized, so an excessive count throws without allocating them.
    detail::check_audio(left, right, rate_hz, count);
    AudioSignal audio;
    audio.rate_hz = rate_hz;
    audio.left.resize(count);
    audio.right.resize(count);
    detail::render_channel(left, 0, emphasis, rate_hz, audio.left, audio.tones);
    detail::render_channel(right, 1, emphasis, rate_hz, audio.right, audio.tones);
    return audio;
}

}  // namespace fmana::synth
