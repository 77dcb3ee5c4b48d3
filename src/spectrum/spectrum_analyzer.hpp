// SPDX-License-Identifier: Apache-2.0
// The resolution-bandwidth spectrum analyzer: a two-sided, centred power
// spectrum in dB of complex I/Q or real samples, Welch-averaged over
// overlapping windowed segments and scaled so that a complex exponential of
// amplitude a on a bin centre reads 20*log10(a) dB.
#pragma once

#include "common/sizes.hpp"
#include "spectrum/spectrum_work.hpp"

#include <span>
#include <string_view>

namespace fmana {

struct AnalyzerRequest {
    std::span<const double> i_samples;  // index 0 holds sample 1
    std::span<const double> q_samples;  // ignored for real input
    double real_input = 0.0;            // > 0: real samples in i_samples only
    double rate_hz = 0.0;
    double fft_points = -1.0;    // FFT length for "none"; >= 16 fixes the window length
    double oversampling = -1.0;  // FFT bins per RBW-wide bin; below 1 means 2
    double invert = 0.0;         // > 0: I - jQ
    double rbw_hz = 0.0;         // requested resolution bandwidth
    double first_sample = 1.0;   // analyzed range, counted from 1 (windowed types)
    double last_sample = 0.0;
};

enum class AnalyzerError {
    none,
    rbw_too_small,
    unsupported_window,
    window_too_long,
    input_too_short,
    nfft_exceeds_input,
    nfft_too_large,
    unwindowed_size
};

/// The failure text of an analyzer error (empty for AnalyzerError::none).
[[nodiscard]] std::string_view analyzer_message(AnalyzerError error);

struct AnalyzerFigures {
    double points = 0.0;            // N
    double rbw_hz = 0.0;            // effective resolution bandwidth
    double noise_bw_hz = 0.0;       // equivalent noise bandwidth fs*sum(W^2)/sum(W)^2
    double first_freq_hz = 0.0;     // F[1] = -fs/2
    double last_freq_hz = 0.0;      // F[N]
    double bin_width_hz = 0.0;      // F[2] - F[1]
    double fft_ratio = 0.0;         // N over the RBW-based length round(fs/RBW); 1 unwindowed
    double bw_correction_db = 0.0;  // 10*log10(C/df); windowed only
    bool windowed = false;
};

struct AnalyzerOutcome {
    AnalyzerError error = AnalyzerError::none;
    AnalyzerFigures figures{};
};

/// Computes the spectrum of request with the window named in name_field
/// (blank padded: "rect", "hanning", "blackmanharris", "flattop", "none").
/// frequency_hz and level_db (kHalfArray values each) receive N points,
/// the most negative frequency first; on failure they keep what the run had
/// written so far.
[[nodiscard]] AnalyzerOutcome analyze_spectrum(std::span<const char> name_field, const AnalyzerRequest& request,
                                               AnalyzerBuffers& buffers, SpectrumWork& work,
                                               std::span<double, kHalfArray> frequency_hz,
                                               std::span<double, kHalfArray> level_db);

}  // namespace fmana
