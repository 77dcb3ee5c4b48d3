// SPDX-License-Identifier: Apache-2.0
// Spectra for the tone measurement tests: the dB spectrum of generated audio
// through the spectrum analyzer, and hand-made spectra on a chosen grid.
#pragma once

#include "spectrum/spectrum_analyzer.hpp"
#include "tones/tone_types.hpp"

#include <fmana/synth.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace fmana::test {

inline constexpr double kAudioRate_hz = 48000.0;
inline constexpr std::size_t kAudioSamples = 65536;

/// A two-sided spectrum: frequency and level arrays of exactly N points (so
/// the sanitizer sees any read past them) with its analyzer figures.
struct Spectrum {
    std::vector<double> frequency_hz;
    std::vector<double> level_db;
    double rbw_hz = 0.0;
    double noise_bw_hz = 0.0;
    double bin_width_hz = 0.0;

    [[nodiscard]] DbSpectrum view() const { return {frequency_hz, level_db}; }
    [[nodiscard]] std::size_t points() const { return level_db.size(); }
    /// Index of the point nearest to f_hz.
    [[nodiscard]] std::size_t index_of(double f_hz) const {
        const auto it = std::lower_bound(frequency_hz.begin(), frequency_hz.end(), f_hz - bin_width_hz / 2.0);
        return static_cast<std::size_t>(it - frequency_hz.begin());
    }
    /// Number of points with band_low_hz <= f <= band_high_hz.
    [[nodiscard]] double points_in(double band_low_hz, double band_high_hz) const {
        return static_cast<double>(std::count_if(frequency_hz.begin(), frequency_hz.end(),
                                                 [&](double f) { return f >= band_low_hz && f <= band_high_hz; }));
    }
};

/// The Blackman-Harris spectrum at rbw_hz of real samples at 48 kHz.
inline Spectrum analyze_audio(std::span<const double> samples, double rbw_hz) {
    auto buffers = std::make_unique<AnalyzerBuffers>();
    auto work = std::make_unique<SpectrumWork>();
    std::vector<double> frequency(kHalfArray);
    std::vector<double> level(kHalfArray);
    std::array<char, 20> name{};
    name.fill(' ');
    std::memcpy(name.data(), "blackmanharris", 14);
    AnalyzerRequest request;
    request.i_samples = samples;
    request.q_samples = samples;
    request.real_input = 1.0;
    request.rate_hz = kAudioRate_hz;
    request.rbw_hz = rbw_hz;
    request.first_sample = 1.0;
    request.last_sample = static_cast<double>(samples.size());
    const AnalyzerOutcome outcome =
        analyze_spectrum(name, request, *buffers, *work, std::span<double, kHalfArray>(frequency.data(), kHalfArray),
                         std::span<double, kHalfArray>(level.data(), kHalfArray));
    EXPECT_EQ(outcome.error, AnalyzerError::none);
    const auto n = static_cast<std::ptrdiff_t>(outcome.figures.points);
    Spectrum s;
    s.frequency_hz.assign(frequency.begin(), frequency.begin() + n);
    s.level_db.assign(level.begin(), level.begin() + n);
    s.rbw_hz = outcome.figures.rbw_hz;
    s.noise_bw_hz = outcome.figures.noise_bw_hz;
    s.bin_width_hz = outcome.figures.bin_width_hz;
    return s;
}

/// Generated mono audio (the left channel) at 48 kHz.
inline std::vector<double> audio(const synth::ChannelSettings& channel, std::size_t count = kAudioSamples) {
    return synth::generate_audio(channel, channel, synth::PreEmphasis::none, kAudioRate_hz, count).left;
}

/// A flat spectrum of n points at level_db, bin_width_hz apart, zero
/// frequency at index n/2; figures as for a window of two-bin noise bandwidth.
inline Spectrum flat_spectrum(std::size_t n, double bin_width_hz, double level_db) {
    Spectrum s;
    s.frequency_hz.resize(n);
    s.level_db.assign(n, level_db);
    for (std::size_t k = 0; k < n; ++k) {
        s.frequency_hz[k] = (static_cast<double>(k) - static_cast<double>(n / 2)) * bin_width_hz;
    }
    s.bin_width_hz = bin_width_hz;
    s.rbw_hz = 2.0 * bin_width_hz;
    s.noise_bw_hz = 2.0 * bin_width_hz;
    return s;
}

/// Puts a peak of peak_db on the point nearest f_hz (and its mirror image),
/// falling by fall_db per point on each side for width points.
inline void add_peak(Spectrum& s, double f_hz, double peak_db, double fall_db = 20.0, std::size_t width = 4) {
    const std::size_t zero = s.points() / 2;
    for (const double sign : {1.0, -1.0}) {
        const auto centre =
            static_cast<std::ptrdiff_t>(zero) + static_cast<std::ptrdiff_t>(std::lround(sign * f_hz / s.bin_width_hz));
        for (std::ptrdiff_t k = -static_cast<std::ptrdiff_t>(width); k <= static_cast<std::ptrdiff_t>(width); ++k) {
            const std::ptrdiff_t j = centre + k;
            if (j >= 0 && j < static_cast<std::ptrdiff_t>(s.points())) {
                const double level = peak_db - fall_db * static_cast<double>(std::abs(k));
                s.level_db[static_cast<std::size_t>(j)] = std::max(s.level_db[static_cast<std::size_t>(j)], level);
            }
        }
    }
}

}  // namespace fmana::test
