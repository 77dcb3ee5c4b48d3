// SPDX-License-Identifier: Apache-2.0
// Engine operation 'a': the audio analysis of a spectrum that the spectrum
// operation computed and the entry point handed over in the input buffer
// (frequencies in the first array, dB levels in the second). One of three
// modes by audioMode: a single tone with harmonics and THD (1), several tones
// (below 1) or a two-tone intermodulation check (above 1).
#include <fmana/audio_messages.hpp>
#include "audio/audio_analysis.hpp"
#include "audio/single_tone.hpp"
#include "common/array_places.hpp"
#include "engine/core.hpp"
#include "engine/message.hpp"
#include "tones/tone_band.hpp"
#include "tones/tone_settings.hpp"
#include "tones/tone_work.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>

namespace fmana {
namespace {

// The harmonic lists occupy the audio area from harmonic_count to
// nonharmonic_level_db in the order and layout of HarmonicLists.
static_assert(offsetof(FmAudioArea, nonharmonic_level_db) + sizeof(FmAudioArea::nonharmonic_level_db) -
                  offsetof(FmAudioArea, harmonic_count) ==
              sizeof(HarmonicLists));
static_assert(offsetof(FmAudioArea, harmonic_freq_hz) - offsetof(FmAudioArea, harmonic_count) ==
              offsetof(HarmonicLists, harmonic_freq_hz));
static_assert(offsetof(FmAudioArea, harmonic_level_db) - offsetof(FmAudioArea, harmonic_count) ==
              offsetof(HarmonicLists, harmonic_level_db));
static_assert(offsetof(FmAudioArea, harmonic_number_minus_one) - offsetof(FmAudioArea, harmonic_count) ==
              offsetof(HarmonicLists, harmonic_number_minus_one));
static_assert(offsetof(FmAudioArea, nonharmonic_count) - offsetof(FmAudioArea, harmonic_count) ==
              offsetof(HarmonicLists, nonharmonic_count));
static_assert(offsetof(FmAudioArea, nonharmonic_freq_hz) - offsetof(FmAudioArea, harmonic_count) ==
              offsetof(HarmonicLists, nonharmonic_freq_hz));

// What every mode reads: the spectrum, its figures and the clamped band.
struct AudioInput {
    DbSpectrum spectrum;
    AudioBand band;
    ToneMeasureSettings measure;
    ToneSearchSettings search;
    double rbw_hz;
};

std::span<const double> first_of(const double* values, double count) {
    return {values, array_places(count, kMaxTones)};
}

void store_single_tone(const ParamFields& params, const SingleToneResult& r, FmAudioArea& area) {
    area.sinad_db = r.sinad_db;
    area.snr_db = r.snr_db;
    area.thd_db = r.thd_db;
    area.nonharmonic_db = r.nonharmonic_db;
    area.noise_to_signal_ratio = noise_to_signal_ratio(r.snr_db);
    area.tone_freq_hz[0] = round_to_step(r.fundamental_hz, params.freqReportStep_hz);
    area.signal_level_db = r.fundamental_level_db;
    area.single_tone_marker = 1.0;
    const HarmonicLists lists = rounded_to_step(r.lists, params.freqReportStep_hz);
    area.harmonic_count = lists.harmonic_count;
    std::copy(lists.harmonic_freq_hz.begin(), lists.harmonic_freq_hz.end(), area.harmonic_freq_hz);
    std::copy(lists.harmonic_level_db.begin(), lists.harmonic_level_db.end(), area.harmonic_level_db);
    std::copy(lists.harmonic_number_minus_one.begin(), lists.harmonic_number_minus_one.end(),
              area.harmonic_number_minus_one);
    area.nonharmonic_count = lists.nonharmonic_count;
    std::copy(lists.nonharmonic_freq_hz.begin(), lists.nonharmonic_freq_hz.end(), area.nonharmonic_freq_hz);
    std::copy(lists.nonharmonic_level_db.begin(), lists.nonharmonic_level_db.end(), area.nonharmonic_level_db);
}

// Single tone: the fundamental nearest the caller's first tone (or the first
// listed tone), its harmonics and THD. Fails when there is no tone at all.
bool analyze_single_tone(const ParamFields& params, const AudioInput& in, ToneSearchWork& work, EngineResult& result) {
    SingleToneSettings settings;
    settings.target_hz = params.userToneFreq[0];
    settings.tolerance_hz = params.freqTolerance;
    settings.max_harmonics = params.maxHarmonic;
    settings.rbw_hz = in.rbw_hz;
    settings.measure = in.measure;
    settings.search = in.search;
    const SingleToneResult r =
        measure_single_tone(in.spectrum, first_of(params.listedToneFreq, params.listedToneCount),
                            first_of(params.listedToneLevel, params.listedToneCount), settings, work);
    if (r.outcome == SingleToneOutcome::no_tone) {
        // Nothing to measure: the area keeps its not-measured defaults.
        set_message(result, kNoAudioTone);
        return false;
    }
    store_single_tone(params, r, result.audio);
    return true;
}

// Several tones: the caller's, the listed or the searched ones together
// against the noise of the band.
void analyze_multi_tone(const ParamFields& params, const AudioInput& in, ToneSearchWork& work, FmAudioArea& area) {
    const MultiToneResult r = measure_multi_tone(in.spectrum, first_of(params.userToneFreq, params.userToneCount),
                                                 first_of(params.listedToneFreq, params.listedToneCount), in.rbw_hz,
                                                 in.measure, in.search, work);
    area.sinad_db = r.measurement.sinad_db;
    area.snr_db = r.measurement.snr_db;
    area.signal_level_db = r.measurement.level_db;
    for (std::size_t k = 0; k < r.count; ++k) {
        area.tone_freq_hz[k] = round_to_step(r.frequency_hz[k], params.freqReportStep_hz);
    }
}

}  // namespace

void audio_operation(OperationContext& ctx) {
    const ParamFields& params = ctx.params.named;
    const EngineInput& input = ctx.input;
    EngineResult& result = ctx.result;

    // The spectrum figures the entry point kept across the engine's reset.
    result.summary.rbw_hz = params.lastResBw_hz;
    result.summary.bin_width_hz = params.delta_freq;
    result.summary.noise_bw_hz = params.lastNoiseBw_hz;
    result.summary.points = input.count;

    if (params.windowName[0] == 'n') {
        set_message(result, kUnwindowedAudio);
        return;
    }
    const std::size_t points = array_places(input.count, kMaxSpectrumPoints);
    const DbSpectrum spectrum{std::span<const double>(input.first, points),
                              std::span<const double>(input.second, points)};
    // Point spacing from the axis itself; a spectrum of one point has none
    // and fails the band check.
    const double delta_hz = points >= 2 ? input.first[1] - input.first[0] : std::numeric_limits<double>::quiet_NaN();
    if (!audio_band_wide_enough(params.audFreqL, params.audFreqH, delta_hz)) {
        set_message(result, kAudioBandTooNarrow);
        return;
    }

    AudioInput in{spectrum,
                  clamp_audio_band(params.audFreqL, params.audFreqH, spectrum),
                  {},
                  tone_search_settings(params),
                  params.lastResBw_hz};
    in.measure.noise_bw_hz = params.lastNoiseBw_hz;
    in.measure.bin_width_hz = params.delta_freq;
    in.measure.region_width_hz = params.toneRegionWidth_hz;
    in.measure.band_low_hz = in.band.low_hz;
    in.measure.band_high_hz = in.band.high_hz;
    ToneSearchWork& work = tone_work(ctx.work).search;

    if (params.audioMode == 1.0) {
        if (!analyze_single_tone(params, in, work, result)) {
            return;
        }
    } else if (params.audioMode > 1.0) {
        // Two tones: the caller's first two must lie in the band and on the
        // spectrum; the tones are then measured as in the multi-tone mode.
        const TwoToneResult two = measure_two_tones(spectrum, params.userToneFreq[0], params.userToneFreq[1], in.band);
        if (!two.valid) {
            set_message(result, two.message);
            return;
        }
        analyze_multi_tone(params, in, work, result.audio);
    } else {
        // Below 1, and NaN, measure several tones.
        analyze_multi_tone(params, in, work, result.audio);
    }
    result.status = 1.0;
}

}  // namespace fmana
