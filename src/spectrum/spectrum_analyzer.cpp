// SPDX-License-Identifier: Apache-2.0
#include "spectrum/spectrum_analyzer.hpp"

#include "common/array_places.hpp"
#include "common/numeric.hpp"
#include "dsp/window.hpp"
#include "spectrum/periodogram.hpp"

#include <algorithm>
#include <cmath>

namespace fmana {
namespace {

// Turns a range of real or complex samples into a centred dB spectrum with its axis, bandwidths
// and scaling figures. analyze_spectrum settles the settings, then hands over either to a plain
// transform of the leading samples or to an average of overlapping windowed periodograms. Callers
// share two stores across calls: the buffers keep the last window and its gain for reuse, and the
// work area keeps the linear powers behind the last windowed levels. Every refusal comes before
// the first write to the axis or the levels, so a failed call leaves both output spans as they
// were.
constexpr double kMaxLength = static_cast<double>(kHalfArray);
// Caps the averaging work; samples after the thousandth segment do not enter the spectrum.
constexpr double kMaxSegments = 1000.0;
constexpr double kMinWindowLength = 4.0;

// Centred axis: F[k] = k*df - c0 with c0 = ((fs - df) + df)/2, the zero point
// and the last point set from their own expressions so that F[N/2] is exactly 0.
void frequency_axis(double rate_hz, double df, std::size_t points, std::span<double, kHalfArray> frequency_hz) {
    // With fs = 8 and 8 points, df = 1 and c0 = 4, so the axis runs from -4 to 3: -fs/2 is
    // included and +fs/2 is not.
    const double c0 = ((rate_hz - df) + df) * 0.5;
    for (std::size_t k = 0; k < points; ++k) {
        frequency_hz[k] = static_cast<double>(k) * df - c0;
    }
    if (points > 0) {
        frequency_hz[points / 2] = rate_hz * 0.5 - c0;
        frequency_hz[points - 1] = (rate_hz - df) - c0;
    }
}

AnalyzerOutcome failed(AnalyzerError error) {
    return AnalyzerOutcome{error, {}};
}

// Expects analyze_spectrum to have filled buffers.data already, and overwrites it with the
// transform. It leaves work.rf_power and work.linear_points alone, so no linear powers are offered
// for these levels.
AnalyzerOutcome unwindowed_spectrum(const AnalyzerRequest& request, AnalyzerBuffers& buffers, SpectrumWork& work,
                                    std::span<double, kHalfArray> frequency_hz,
                                    std::span<double, kHalfArray> level_db) {
    // The transform needs a power of two; other lengths would not give a DFT.
    const double rounded = round_half_away(request.fft_points);
    // The negated range test also refuses NaN, and it has to run before the cast to an integer
    // length.
    if (!(rounded >= 2.0 && rounded <= kMaxLength) || !fft_length_supported(static_cast<std::size_t>(rounded))) {
        return failed(AnalyzerError::unwindowed_size);
    }
    const auto n = static_cast<std::size_t>(rounded);
    const std::span<std::complex<double>> x(buffers.data.data(), n);
    fft_radix2(x, work.fft);

    const double fs = request.rate_hz;
    const double df = fs / request.fft_points;
    frequency_axis(fs, df, n, frequency_hz);

    // Dividing amplitudes by n puts a constant input of magnitude 1 at 0 dB, since its bin 0 sums
    // to n. A bin that is exactly zero gives minus infinity.
    const double scale_db = 20.0 * std::log10(static_cast<double>(n));
    const std::size_t half = n / 2;
    // Swaps the halves to match the axis: with n = 8, bin 4 (-fs/2) goes to place 0 and bin 0 (0
    // Hz) to place 4.
    for (std::size_t k = 0; k < half; ++k) {
        level_db[k] = 20.0 * std::log10(hypot(x[k + half].real(), x[k + half].imag())) - scale_db;
        level_db[k + half] = 20.0 * std::log10(hypot(x[k].real(), x[k].imag())) - scale_db;
    }

    AnalyzerFigures figures;
    figures.points = static_cast<double>(n);
    figures.first_freq_hz = frequency_hz[0];
    figures.last_freq_hz = frequency_hz[n - 1];
    figures.bin_width_hz = frequency_hz[1] - frequency_hz[0];
    figures.fft_ratio = 1.0;
    figures.rbw_hz = window_bandwidth_factor(WindowType::rect) * fs / request.fft_points;
    figures.noise_bw_hz = fs / request.fft_points;
    figures.windowed = false;
    return AnalyzerOutcome{AnalyzerError::none, figures};
}

// A positive rbw_hz sets the window length; zero means that fft_points sets it and rbw_hz is
// derived here. The checks run from window length to sample range to transform size, and the later
// index arithmetic and casts rely on all of them.
AnalyzerOutcome windowed_spectrum(WindowType type, double rbw_hz, double oversampling, double q_sign,
                                  const AnalyzerRequest& request, AnalyzerBuffers& buffers, SpectrumWork& work,
                                  std::span<double, kHalfArray> frequency_hz, std::span<double, kHalfArray> level_db) {
    const double fs = request.rate_hz;
    const double factor = window_bandwidth_factor(type);

    // Window length from the RBW: the ideal length L plus its remainder
    // modulo 2, rounded (2434.808 -> 2436, 4785.323 -> 4787); or the
    // requested number of points.
    double length = 0.0;
    if (rbw_hz > 0.0) {
        const double ideal = factor * fs / rbw_hz;
        // The result may be odd: 2434.808 leaves 0.808 and sums to 2435.616, while 4785.323 leaves
        // 1.323 and sums to 4786.646. Later steps must not assume an even length.
        length = round_half_away(ideal + (ideal - 2.0 * std::floor(ideal / 2.0)));
    } else {
        length = fix(request.fft_points);
        rbw_hz = factor * fs / request.fft_points;
    }
    // NaN passes this comparison and is stopped by the negated one that follows, before the cast
    // to an integer.
    if (length > kMaxLength) {
        return failed(AnalyzerError::window_too_long);
    }
    // A window of a few samples (a bandwidth near the sampling rate) cannot
    // resolve anything; a window of one or two has no energy at all and its
    // normalisation would divide zero by zero. Reported like an input too
    // short for the bandwidth.
    if (!(length >= kMinWindowLength)) {
        return failed(AnalyzerError::input_too_short);
    }
    const auto window_length = static_cast<std::size_t>(length);
    const std::span<double> window(buffers.window.data(), window_length);
    // The window is rebuilt only when its type or length changes. Clearing coherent_points then
    // forces the gain to be recomputed, because a gain cached for the old window could otherwise
    // match on transform size alone.
    if (buffers.window_type != type || buffers.window_length != window_length) {
        make_window(type, window);
        buffers.window_type = type;
        buffers.window_length = window_length;
        buffers.coherent_points = 0;
    }
    const double overlap =
        type == WindowType::flattop ? round_half_away(3.0 * length / 4.0) : round_half_away(length / 2.0);

    // The range is 1-based and includes both ends. Q samples are counted only for complex input,
    // so real input may come with a shorter Q array.
    const double n = request.last_sample - request.first_sample + 1.0;
    if (!(length <= n)) {
        return failed(AnalyzerError::input_too_short);
    }
    // The range must lie inside the sample arrays.
    const double first = fix(request.first_sample);
    const std::size_t available = request.real_input > 0.0
                                      ? request.i_samples.size()
                                      : std::min(request.i_samples.size(), request.q_samples.size());
    if (!(first >= 1.0) || !(request.last_sample <= static_cast<double>(available))) {
        return failed(AnalyzerError::input_too_short);
    }

    const double rbw_length = round_half_away(fs / rbw_hz);
    // Takes the smallest power of two that holds both the window and the oversampled bandwidth
    // length. At fs = 256000, RBW 500 and a factor of 1.9 the window has 974 samples; with
    // oversampling 2 the other term is 512 * 2 = 1024, so nfft is 1024.
    const double nfft = std::exp2(std::ceil(log2_exact(max_ignoring_nan(length, rbw_length * oversampling))));
    if (nfft > n) {
        return failed(AnalyzerError::nfft_exceeds_input);
    }
    if (nfft > kMaxLength) {
        return failed(AnalyzerError::nfft_too_large);
    }
    const auto points = static_cast<std::size_t>(nfft);

    const double hop = length - overlap;
    // With n = 10000, length 2436 and overlap 1218, 8782 / 1218 = 7.21 gives 7 segments; the last
    // ends at sample 9744 and the remaining 256 are unused. Since length <= n, at least one
    // segment fits.
    const double segments_fit = fix((n - overlap) / hop);
    const double segments = min_ignoring_nan(segments_fit, kMaxSegments);
    double window_energy = 0.0;
    for (const double w : window) {
        window_energy += w * w;
    }

    const auto segment_count = static_cast<std::size_t>(segments);
    const auto hop_samples = static_cast<std::size_t>(hop);
    const auto first_index = static_cast<std::size_t>(first) - 1;
    const std::span<double> power(buffers.periodogram.data(), points);
    const std::span<double> power_second(buffers.periodogram_second.data(), points);
    // Builds the mean in level_db, which holds linear power until the final conversion to dB.
    // Segment 0 must come first, because it discards whatever the caller's array held.
    const auto accumulate = [&](std::span<const double> segment_power, std::size_t m) {
        for (std::size_t k = 0; k < points; ++k) {
            level_db[k] = (m == 0 ? 0.0 : level_db[k]) + segment_power[k] / segments;
        }
    };
    for (std::size_t m = 0; m < segment_count; ++m) {
        const std::size_t start = first_index + m * hop_samples;
        // An odd count leaves the last segment to the single path: 7 segments run as three pairs
        // and one alone.
        if (request.real_input > 0.0 && m + 1 < segment_count) {
            // Two real segments share one transform.
            windowed_periodogram_pair(request.i_samples.subspan(start, window_length),
                                      request.i_samples.subspan(start + hop_samples, window_length), window,
                                      window_energy, points, work.fft, work.transform, power, power_second);
            accumulate(power, m);
            // This increment and the loop's own one together step past both segments of the pair.
            accumulate(power_second, ++m);
            continue;
        }
        PeriodogramSegment segment;
        segment.i_samples = request.i_samples.subspan(start, window_length);
        if (request.real_input > 0.0) {
            segment.real_input = true;
        } else {
            segment.q_samples = request.q_samples.subspan(start, window_length);
            segment.q_sign = q_sign;
        }
        windowed_periodogram(segment, window, window_energy, points, work.fft, work.transform, power);
        accumulate(power, m);
    }

    const double df = fs / nfft;
    frequency_axis(fs, df, points, frequency_hz);
    const double bin_width = frequency_hz[1] - frequency_hz[0];

    // Power spectral density with negative frequencies first.
    const std::size_t half = points / 2;
    // The division by fs is undone when the levels are scaled below; the two must change together.
    for (std::size_t k = 0; k < half; ++k) {
        const double lower = level_db[k] / fs;
        const double upper = level_db[k + half] / fs;
        level_db[k] = upper;
        level_db[k + half] = lower;
    }

    // C = (sum W)^2 / (N sum W^2): the window's coherent gain relative to its
    // noise gain, per bin.
    if (buffers.coherent_points != points) {
        // The window zero-padded to the transform length, transformed.
        const std::span<std::complex<double>> padded(buffers.data.data(), points);
        std::fill(padded.begin(), padded.end(), std::complex<double>{});
        for (std::size_t k = 0; k < window_length; ++k) {
            padded[k] = {window[k], 0.0};
        }
        fft_radix2(padded, work.fft);
        const double window_sum = hypot(padded[0].real(), padded[0].imag());
        buffers.coherent_gain = window_sum * window_sum / complex_energy(padded);
        buffers.coherent_points = points;
    }
    const double coherent = buffers.coherent_gain;
    const double correction_db = db_from_power(coherent / bin_width);

    for (std::size_t k = 0; k < points; ++k) {
        const double linear = level_db[k] * fs / nfft / coherent;
        // Keeps the power before its conversion to dB. rf_operation reuses it only if its input
        // levels match the copy below bit for bit, so the powers, the copy and the point count
        // must be updated together.
        work.rf_power[k] = linear;
        level_db[k] = db_from_power(linear);
    }
    std::copy_n(level_db.begin(), points, work.linear_levels_db.begin());
    work.linear_points = points;

    AnalyzerFigures figures;
    figures.points = nfft;
    figures.rbw_hz = rbw_hz;
    // Equals bin_width / C, which reduces to fs * sum W^2 / (sum W)^2 and so does not depend on
    // zero padding. rf_power_analysis divides by such a bandwidth to integrate power.
    figures.noise_bw_hz = power_from_db(-correction_db);
    figures.first_freq_hz = frequency_hz[0];
    figures.last_freq_hz = frequency_hz[points - 1];
    figures.bin_width_hz = bin_width;
    figures.fft_ratio = nfft / rbw_length;
    figures.bw_correction_db = correction_db;
    figures.windowed = true;
    return AnalyzerOutcome{AnalyzerError::none, figures};
}

}  // namespace

std::string_view analyzer_message(AnalyzerError error) {
    switch (error) {
        case AnalyzerError::none:
            return {};
        case AnalyzerError::rbw_too_small:
            return "resolution bandwidth too small.";
        case AnalyzerError::unsupported_window:
            return "unsupported window type!";
        case AnalyzerError::window_too_long:
            return "max allowed window length exceeded!";
        case AnalyzerError::input_too_short:
            return "input length not support res bw.";
        case AnalyzerError::nfft_exceeds_input:
            return "NFFT larger than length of input.";
        case AnalyzerError::nfft_too_large:
            return "max NFFT size exceeded, increase ResBW!";
        case AnalyzerError::unwindowed_size:
            return "unwindowed FFT size must be a power of two.";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return {};
}

AnalyzerOutcome analyze_spectrum(std::span<const char> name_field, const AnalyzerRequest& request,
                                 AnalyzerBuffers& buffers, SpectrumWork& work,
                                 std::span<double, kHalfArray> frequency_hz, std::span<double, kHalfArray> level_db) {
    // Negating Q conjugates the samples, which mirrors the spectrum about 0 Hz.
    const double q_sign = request.invert > 0.0 ? -1.0 : 1.0;

    // Length mode: the window length comes from fft_points and the RBW follows from it.
    const bool length_mode = request.fft_points >= 16.0 || (request.rbw_hz < 1.0 && request.fft_points > 1.0);
    double rbw_hz = 0.0;
    if (!length_mode) {
        rbw_hz = request.rbw_hz;
        if (request.rbw_hz < 10.0) {
            return failed(AnalyzerError::rbw_too_small);
        }
    }
    // Values below 1 select the default of 2, so a caller can pass -1 to leave the choice here.
    const double oversampling = request.oversampling < 1.0 ? 2.0 : request.oversampling;

    // Unwindowed input: the first fft_points samples, whatever the range.
    if (!name_field.empty() && name_field[0] == 'n') {
        const bool real = request.real_input > 0.0;
        const std::size_t available =
            real ? request.i_samples.size() : std::min(request.i_samples.size(), request.q_samples.size());
        const std::size_t n = array_places(request.fft_points, std::min(available, buffers.data.size()));
        for (std::size_t k = 0; k < n; ++k) {
            buffers.data[k] = real ? std::complex<double>{request.i_samples[k], 0.0}
                                   : std::complex<double>{request.i_samples[k], q_sign * request.q_samples[k]};
        }
        // Zero beyond the samples: the transform may be longer than the input.
        std::fill(buffers.data.begin() + static_cast<std::ptrdiff_t>(n), buffers.data.end(), std::complex<double>{});
    }

    const std::optional<WindowType> type = window_type_from_field(name_field);
    if (!type) {
        return failed(AnalyzerError::unsupported_window);
    }
    // Without a positive, finite sampling rate there is neither a frequency
    // axis nor a bandwidth, whether the window comes from the RBW, from the
    // number of points or is absent: refused like an input too short for it.
    if (!(request.rate_hz > 0.0) || std::isinf(request.rate_hz)) {
        return failed(AnalyzerError::input_too_short);
    }
    if (*type == WindowType::none) {
        return unwindowed_spectrum(request, buffers, work, frequency_hz, level_db);
    }
    return windowed_spectrum(*type, rbw_hz, oversampling, q_sign, request, buffers, work, frequency_hz, level_db);
}

}  // namespace fmana
