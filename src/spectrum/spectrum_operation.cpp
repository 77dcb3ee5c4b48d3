// SPDX-License-Identifier: Apache-2.0
// Engine operation 'v': the spectrum of the samples in the input buffer
// (I/Q capture, multiplex signal or audio), with a resolution bandwidth that
// suits the capture length, then the weighting filters, the emission mask and
// the tone detection of audio spectra.
#include "spectrum/spectrum_operation.hpp"

#include "common/array_places.hpp"
#include "common/numeric.hpp"
#include "common/sample_range.hpp"
#include "dsp/window.hpp"
#include "engine/array_modes.hpp"
#include "engine/core.hpp"
#include "engine/input_check.hpp"
#include "engine/message.hpp"
#include "spectrum/analyzer_result.hpp"
#include "spectrum/emission_mask.hpp"
#include "spectrum/rbw_table.hpp"
#include "spectrum/weighting.hpp"
#include "tones/tone_band.hpp"
#include "tones/tone_detection.hpp"
#include "tones/tone_settings.hpp"
#include "tones/tone_work.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace fmana {
namespace {

// Both messages end with a blank (50 and 61 characters).
constexpr std::string_view kErrorPrefix = "spectrum-analyzer Error: ";
constexpr std::string_view kUnsupportedWindow = "spectrum-analyzer Error: Unsupported window type! ";
constexpr std::string_view kInvalidUnwindowedSize = "spectrum-analyzer Error: invalid FFT size for unwindoed FFT. ";

constexpr double kMinUnwindowedPoints = 4.0;
constexpr double kMaskAmplitudeSamples = 1000.0;

// The name handed to the analyzer: blanks, then the first windowNameLen
// characters of the window name (at most 20).
std::array<char, 20> analyzer_name(const ParamFields& params) {
    std::array<char, 20> name{};
    name.fill(' ');
    std::memcpy(name.data(), params.windowName, array_places(params.windowNameLen, name.size()));
    return name;
}

// Amplitude of the carrier from the mean power of the first samples of the
// input buffer: real input sqrt(2*mean(I^2)), complex sqrt(mean(I^2+Q^2)).
double mask_amplitude(const EngineInput& input, double n) {
    const double m = std::isnan(n) ? kMaskAmplitudeSamples : std::min(n, kMaskAmplitudeSamples);
    const std::size_t samples = m >= 1.0 ? static_cast<std::size_t>(m) : 0;
    double sum = 0.0;
    if (input.array_mode != kArrayModeTwoArrays) {
        for (std::size_t k = 0; k < samples; ++k) {
            sum += input.first[k] * input.first[k];
        }
        return std::sqrt(2.0 * sum / m);
    }
    for (std::size_t k = 0; k < samples; ++k) {
        sum += input.first[k] * input.first[k] + input.second[k] * input.second[k];
    }
    return std::sqrt(sum / m);
}

void store_emission_mask(const EmissionMask& mask, SpectrumSummary& summary) {
    // The frequency array of the summary holds 672 places, ahead of the
    // levels; the mask never has more than 400 points.
    std::copy_n(mask.frequency_hz.begin(), std::size(summary.mask_freq_hz), summary.mask_freq_hz);
    std::copy(mask.level_db.begin(), mask.level_db.end(), summary.mask_level_db);
    summary.mask_count = static_cast<double>(mask.count);
}

void fail_with(EngineResult& result, std::string_view text) {
    set_message(result, text);
    result.status = 0.0;
}

// The detected tones occupy the summary from tone_freq_hz to second_count in
// the order and layout of SpectrumToneBlock, so they are stored in one copy.
static_assert(offsetof(SpectrumSummary, second_count) + sizeof(double) - offsetof(SpectrumSummary, tone_freq_hz) ==
              sizeof(SpectrumToneBlock));
static_assert(offsetof(SpectrumSummary, tone_level_db) - offsetof(SpectrumSummary, tone_freq_hz) ==
              offsetof(SpectrumToneBlock, level_db));
static_assert(offsetof(SpectrumSummary, tone_prominence_db) - offsetof(SpectrumSummary, tone_freq_hz) ==
              offsetof(SpectrumToneBlock, prominence_db));
static_assert(offsetof(SpectrumSummary, tone_count) - offsetof(SpectrumSummary, tone_freq_hz) ==
              offsetof(SpectrumToneBlock, count));
static_assert(offsetof(SpectrumSummary, second_freq_hz) - offsetof(SpectrumSummary, tone_freq_hz) ==
              offsetof(SpectrumToneBlock, second_frequency_hz));

// The tones of the (weighted) spectrum in the audio band, for the audio
// analysis that follows; a band too narrow to search fails the operation.
void detect_tones(const ParamFields& params, EngineResult& result, ToneSearchWork& work) {
    const std::size_t points = array_places(result.count, kHalfArray);
    const DbSpectrum spectrum{result.main.first_half().first(points), result.main.second_half().first(points)};
    const bool unwindowed = params.windowName[0] == 'n';
    const ToneDetection detection = detect_spectrum_tones(
        spectrum, result.summary.rbw_hz, result.summary.bin_width_hz, params.audFreqL, params.audFreqH,
        tone_search_settings(params), unwindowed, params.freqReportStep_hz, work);
    if (!detection.band_ok) {
        fail_with(result, kAudioBandTooNarrow);
        return;
    }
    const SpectrumToneBlock& tones = detection.tones;
    SpectrumSummary& summary = result.summary;
    std::copy(tones.frequency_hz.begin(), tones.frequency_hz.end(), summary.tone_freq_hz);
    std::copy(tones.level_db.begin(), tones.level_db.end(), summary.tone_level_db);
    std::copy(tones.prominence_db.begin(), tones.prominence_db.end(), summary.tone_prominence_db);
    summary.tone_count = tones.count;
    std::copy(tones.second_frequency_hz.begin(), tones.second_frequency_hz.end(), summary.second_freq_hz);
    summary.second_count = tones.second_count;
    result.status = 1.0;
}

}  // namespace

void apply_spectrum_weighting(std::span<const char, 32> name_field, EngineResult& result, double parameter) {
    const std::size_t points = array_places(result.count, kHalfArray);
    const WeightingCurve curve = weighting_curve_from_field(name_field);
    apply_weighting(curve, parameter, result.main.first_half().first(points), result.main.second_half().first(points));
}

void spectrum_operation(OperationContext& ctx) {
    const ParamFields& params = ctx.params.named;
    const EngineInput& input = ctx.input;
    EngineResult& result = ctx.result;

    const AnalyzerRange range = spectrum_sample_range(params.startSample, params.stopSample, input.count);
    const std::array<char, 20> name = analyzer_name(params);
    const double duration_s = range.n / input.rate_hz;

    // The type tests read the parameter's own name field.
    const std::span<const char> window_field(params.windowName);
    double rbw_hz = 0.0;
    if (window_name_matches(window_field, "flattop ")) {
        rbw_hz = max_ignoring_nan(minimum_rbw_hz(duration_s, true), params.resBw);
    } else if (window_name_matches(window_field, "blackmanharris ") || window_name_matches(window_field, "hanning ")) {
        rbw_hz = max_ignoring_nan(minimum_rbw_hz(duration_s, false), params.resBw);
    } else if (window_name_matches(window_field, "none ")) {
        if (params.fftPoints < kMinUnwindowedPoints || params.fftPoints > kSpectrumMaxSamples) {
            fail_with(result, kInvalidUnwindowedSize);
            return;
        }
        rbw_hz = params.resBw;
    } else {
        fail_with(result, kUnsupportedWindow);
        return;
    }

    if (refuse_non_finite_input(result, input, kErrorPrefix)) {
        return;
    }

    AnalyzerRequest request;
    request.i_samples = input.first;
    request.q_samples = input.second;
    request.real_input = input.array_mode;
    request.rate_hz = input.rate_hz;
    request.fft_points = params.fftPoints;
    request.oversampling = params.fftOversampling;
    request.invert = params.spectrumInvert;
    request.rbw_hz = rbw_hz;
    request.first_sample = range.first;
    request.last_sample = range.last;
    spectrum_analyzer(std::span<const char, 20>(name), request, spectrum_work(ctx.work), result);

    result.count = result.summary.points;
    result.rate_hz = input.rate_hz;

    if (result.status == 0.0) {
        const std::size_t n = array_places(result.summary.message_len, sizeof result.summary.message);
        set_message(result, std::string_view(result.summary.message, n));
        return;
    }

    const std::array<const char*, 3> filter_names = {params.weightFilter1Name, params.weightFilter2Name,
                                                     params.weightFilter3Name};
    const std::array<double, 3> filter_params = {params.weightFilter1Param, params.weightFilter2Param,
                                                 params.weightFilter3Param};
    for (std::size_t j = 0; j < filter_names.size(); ++j) {
        if (params.weightFilterCount > static_cast<double>(j)) {
            apply_spectrum_weighting(std::span<const char, 32>(filter_names[j], 32), result, filter_params[j]);
        }
    }

    if (params.emissionMask > 0.0) {
        const double amplitude = mask_amplitude(input, range.n);
        const EmissionMask mask =
            build_emission_mask(result.summary.first_freq_hz, result.summary.last_freq_hz, amplitude);
        store_emission_mask(mask, result.summary);
    }

    if (params.toneDetect != 0.0 && result.status == 1.0) {
        detect_tones(params, result, tone_work(ctx.work).search);
    }
}

}  // namespace fmana
