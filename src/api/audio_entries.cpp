// SPDX-License-Identifier: Apache-2.0
// Audio measured directly: one channel (tones, SNR, SINAD, THD) or a left
// and a right channel with the crosstalk between them. Each channel runs the
// spectrum operation with tone detection and weighting, then the audio
// analysis on that spectrum with the caller's or the detected tones.
#include "api/audio_entries.hpp"
#include <fmana/audio_messages.hpp>
#include "api/audio_tones.hpp"
#include "api/entry_frame.hpp"
#include "api/transfer.hpp"
#include "engine/array_modes.hpp"
#include "engine/load_input.hpp"

#include <fmana/engine.hpp>

#include <algorithm>
#include <string_view>

namespace fmana {
namespace {

constexpr std::string_view kSizeMismatch = "NFFT size mismatch between L and R!\n";

// THD and non-harmonic ratios below this are reported as it (-inf for no harmonic).
constexpr double kLowestRatio_db = -1e8;

// The spectrum operation's settings for one channel: caller tones switch the
// detection off; detection uses the largest power-of-two FFT of the samples.
void prepare_spectrum(ParamFields& working, EngineInput& input, bool caller_tones) {
    input.array_mode = kArrayModeOneSignal;
    if (caller_tones) {
        working.toneDetect = 0.0;
        return;
    }
    working.toneDetect = 1.0;
    working.fftPoints = fft_points_for(input.count);
    working.fftOversampling = 1.0;
}

// The figures of an audio analysis into the channel's area of res.
void publish_audio(FmAudioArea& area, const EngineResult& result, const ParamFields& working) {
    area = result.audio;
    if (working.audioMode == 1.0) {
        area.single_tone_marker = 1.0;
    }
    if (area.thd_db < kLowestRatio_db) {
        area.thd_db = kLowestRatio_db;
    }
    if (area.nonharmonic_db < kLowestRatio_db) {
        area.nonharmonic_db = kLowestRatio_db;
    }
}

// The tones one channel of the stereo analysis measures, into the working
// parameters (the channel's list, the user or listed tones, the mode) and the
// channel's block.
void settle_channel_tones(ParamFields& working, SpectrumBlock& block, const FmAnaUserSettingsStruct& user,
                          const EngineResult& result, ToneChannel channel) {
    double* const freq = channel == ToneChannel::left ? working.leftToneFreq : working.rightToneFreq;
    double* const level = channel == ToneChannel::left ? working.leftToneLevel : working.rightToneLevel;
    double& count = channel == ToneChannel::left ? working.leftToneCount : working.rightToneCount;
    const bool from_caller = has_caller_tones(user);
    const ToneList tones = from_caller ? caller_tones(user, channel) : detected_tones(result.summary);
    std::copy(tones.frequencies().begin(), tones.frequencies().end(), freq);
    std::copy(tones.levels().begin(), tones.levels().end(), level);
    count = static_cast<double>(tones.count);
    put_block_tones(block, tones, from_caller);
    if (from_caller) {
        working.audioMode = tones.count == 1 ? 1.0 : 0.0;
        set_user_tones(working, tones);
    } else {
        // A channel without tones goes on: its analysis reports no tone.
        working.audioMode = 1.0;
        set_listed_tones(working, tones);
    }
}

// The audio analysis of the spectrum in the result block.
bool run_audio_analysis(EntryFrame& frame) {
    Storage& storage = frame.storage();
    take_spectrum_figures(storage.params.named, storage.result.summary);
    load_spectrum(storage.input, storage.result, storage.result.rate_hz);
    return frame.run(Operation::audio);
}

// The spectrum in the result block into one half of the crosstalk input:
// frequencies and levels from index offset on.
void keep_for_crosstalk(EngineInput& split, const EngineResult& result, std::size_t offset) {
    const SpectrumView spectrum = spectrum_in(result);
    std::copy(spectrum.frequency_hz.begin(), spectrum.frequency_hz.end(), split.first + offset);
    std::copy(spectrum.level_db.begin(), spectrum.level_db.end(), split.second + offset);
}

}  // namespace

Status analyze_mono_audio(Storage& storage, FmAnaRes& res, InputDataStruct& in, const ParamStruct& params,
                          const FmAnaUserSettingsStruct& user) {
    if (!sample_arrays_present(in, SampleArrays::audio)) {
        return Status::bad_argument;
    }
    if (in.firstArray == nullptr) {
        in.firstArray = in.secondArray;
        in.secondArray = nullptr;
    }
    in.arrayMode = kArrayModeOneSignal;

    EntryFrame frame(storage, res, in, params);
    const EngineResult& result = storage.result;
    ParamFields& working = storage.params.named;

    const bool from_caller = has_caller_tones(user);
    prepare_spectrum(working, storage.input, from_caller);
    if (!frame.run(Operation::spectrum)) {
        return frame.fail(Status::audio_failed);
    }
    // A block the caller's record already carries (the multiplex spectrum of
    // an FM analysis) is kept.
    if (res.mainSpectrum.valid != 1.0) {
        publish_upper_half_spectrum(res.mainSpectrum, result);
    }

    if (from_caller) {
        const ToneList tones = caller_tones(user, ToneChannel::all);
        put_block_tones(res.mainSpectrum, tones, true);
        set_user_tones(working, tones);
        working.audioMode = tones.count == 1 ? 1.0 : 0.0;
    } else {
        working.audioMode = 1.0;
        const ToneList tones = detected_tones(result.summary);
        if (tones.count == 0) {
            return frame.fail(Status::audio_failed, kNoAudioTone);
        }
        put_block_tones(res.mainSpectrum, tones, false);
        set_listed_tones(working, tones);
    }

    if (!run_audio_analysis(frame)) {
        return frame.fail(Status::audio_failed);
    }
    publish_audio(res.audioMono, result, working);
    return frame.succeed();
}

Status analyze_stereo_audio(Storage& storage, FmAnaRes& res, InputDataStruct& in, const ParamStruct& params,
                            const FmAnaUserSettingsStruct& user) {
    if (!sample_arrays_present(in, SampleArrays::audio)) {
        return Status::bad_argument;
    }
    // One channel alone goes to the mono analysis, moved to the first place.
    // The right channel asked for without its array is refused before the
    // caller's record is touched.
    if (in.firstArray == nullptr || in.arrayMode == kChannelsRightOnly) {
        if (in.secondArray == nullptr) {
            return Status::bad_argument;
        }
        in.arrayMode = kArrayModeOneSignal;
        in.firstArray = in.secondArray;
        in.secondArray = nullptr;
        return analyze_mono_audio(storage, res, in, params, user);
    }
    if (in.secondArray == nullptr || in.arrayMode == kChannelsLeftOnly) {
        in.arrayMode = kArrayModeOneSignal;
        return analyze_mono_audio(storage, res, in, params, user);
    }
    in.arrayMode = kArrayModeTwoArrays;  // both loaded

    EntryFrame frame(storage, res, in, params, FrameSettings{.clear = {.split_input = true}});
    const EngineResult& result = storage.result;
    ParamFields& working = storage.params.named;
    EngineInput& split = storage.split_input;
    const bool from_caller = has_caller_tones(user);

    // Left: the first array as loaded. A failed left spectrum would leave the
    // left figures of nothing beside a measured right channel, so it is
    // reported like the right one's.
    prepare_spectrum(working, storage.input, from_caller);
    if (!frame.run(Operation::spectrum)) {
        return frame.fail(Status::stereo_failed);
    }
    publish_upper_half_spectrum(res.leftSpectrum, result);
    settle_channel_tones(working, res.leftSpectrum, user, result, ToneChannel::left);
    split.count = result.summary.points;
    split.rate_hz = result.rate_hz;
    split.array_mode = kArrayModeTwoArrays;
    keep_for_crosstalk(split, result, 0);
    // A failed channel analysis (no tone) is not reported: the area keeps
    // the engine's not-measured values and the other channel goes on.
    (void)run_audio_analysis(frame);
    publish_audio(res.audioLeft, result, working);

    // Right: the second array, loaded again into the first place.
    load_input(storage.input, in, 0);
    std::copy_n(storage.input.second, array_places(storage.input.count, kMaxInputSamples), storage.input.first);
    if (working.toneDetect == 1.0) {
        prepare_spectrum(working, storage.input, false);
    }
    storage.input.array_mode = kArrayModeOneSignal;
    if (!frame.run(Operation::spectrum)) {
        return frame.fail(Status::stereo_failed);
    }
    publish_upper_half_spectrum(res.rightSpectrum, result);
    settle_channel_tones(working, res.rightSpectrum, user, result, ToneChannel::right);
    if (result.summary.points != split.count) {
        return frame.fail(Status::stereo_failed, kSizeMismatch);
    }
    keep_for_crosstalk(split, result, kHalfArray);
    (void)run_audio_analysis(frame);
    publish_audio(res.audioRight, result, working);

    working.crosstalkWindow = 25.0;
    if (!frame.run(Operation::crosstalk, storage.result, split)) {
        return frame.fail(Status::stereo_failed);
    }
    res.crosstalk = result.crosstalk;
    return frame.succeed();
}

Status Engine::audio_vsa_mono_analysis(FmAnaRes& res, InputDataStruct& in, ParamStruct& params,
                                       const FmAnaUserSettingsStruct& user) noexcept {
    return analyze_mono_audio(*storage_, res, in, params, user);
}

Status Engine::audio_vsa_stereo_analysis(FmAnaRes& res, InputDataStruct& in, ParamStruct& params,
                                         const FmAnaUserSettingsStruct& user) noexcept {
    return analyze_stereo_audio(*storage_, res, in, params, user);
}

}  // namespace fmana
