// SPDX-License-Identifier: Apache-2.0
#include "api/rds_audio.hpp"
#include "api/entry_frame.hpp"
#include "api/transfer.hpp"
#include "common/array_places.hpp"
#include "common/text_field.hpp"

#include <algorithm>
#include <span>
#include <string_view>

namespace fmana {
namespace {

constexpr std::string_view kInvalidType = "Invalid input nAnalysis_type";
constexpr double kInvalidTypeLength = 30.0;  // the length this message has always been reported with
constexpr std::string_view kNoUser = "RDS: the audio analysis needs the user settings record! ";

constexpr double kPilotFirst = 20.0;  // samples of the pilot detection's range
constexpr double kPilotLast = 2067.0;
constexpr double kOneSignal = 1.0;    // array mode of one real signal
constexpr double kTwoSignals = -1.0;  // left and right for the stereo analysis

void write_message(FmAnaRes& res, std::string_view text) {
    res.messageLength = static_cast<double>(put_text(res.message, text));
}

void write_message(FmAnaRes& res, const EngineResult& result) {
    bounded_copy(res.message, result.message);
    res.messageLength = result.message_len;
}

// A signal for an audio entry point: at most 32768 samples copied into
// buffer, described by record (array mode 1, no second array).
InputDataStruct& mono_record(InputDataStruct& record, double* buffer, std::span<const double> samples, double rate_hz) {
    const std::size_t n = std::min(samples.size(), kHalfArray);
    std::copy_n(samples.begin(), n, buffer);
    record = InputDataStruct{static_cast<double>(n), rate_hz, kOneSignal, buffer, nullptr};
    return record;
}

void fill_signal(SignalBlock& block, const double* samples, std::size_t count, double rate_hz) {
    for (std::size_t k = 0; k < count; ++k) {
        block.time[k] = static_cast<double>(k + 1) / rate_hz;
        block.samples[k] = samples[k];
    }
    block.rate = rate_hz;
    block.count = static_cast<double>(count);
}

Status stereo_analysis(Engine& engine, FmAnaRes& res, ParamStruct& params, const FmAnaUserSettingsStruct& user) {
    Storage& storage = engine.storage();
    const EngineResult& block = storage.chunk;
    const EngineResult& demux = storage.stereo;
    ParamFields& working = storage.params.named;
    load_signal(storage.input, block);
    working.forceStereo = 1.0;
    fm_analysis_core(storage.work, storage.params, storage.stereo, Operation::stereo, storage.input);
    if (!operation_succeeded(demux)) {
        write_message(res, demux);
        return Status::stereo_failed;
    }
    res.stereo = demux.stereo;
    const bool stereo = demux.stereo.stereo_flag == 1.0;
    if (stereo) {
        // The multiplex spectrum as the engine has it: all two-sided points.
        working.toneDetect = 0.0;
        fm_analysis_core(storage.work, storage.params, storage.result, Operation::spectrum, storage.input);
        if (!operation_succeeded(storage.result)) {
            write_message(res, storage.result);
            return Status::stereo_failed;
        }
        const EngineResult& spectrum = storage.result;
        SpectrumBlock& main = res.mainSpectrum;
        main.valid = 1.0;
        main.summary = spectrum.summary;
        std::copy(spectrum.main.first_half().begin(), spectrum.main.first_half().end(), main.frequency);
        std::copy(spectrum.main.second_half().begin(), spectrum.main.second_half().end(), main.level);
        main.engineValue = spectrum.split_point;
        main.rate = spectrum.rate_hz;
        main.points = spectrum.count;
    }

    const std::size_t count = array_places(demux.count, kHalfArray);
    const double rate_hz = demux.rate_hz;
    const std::span<const double> sum(demux.main.values, count);
    const Status mono = engine.audio_vsa_mono_analysis(
        res, mono_record(storage.audio_in[0], storage.audio_samples.mono, sum, rate_hz), params, user);
    if (mono != Status::ok || !stereo) {
        return mono;
    }
    // left = sum + difference, right = sum - difference
    const double* difference = demux.main.values + kHalfArray;
    double* left = storage.audio_samples.left;
    double* right = storage.audio_samples.right;
    for (std::size_t k = 0; k < count; ++k) {
        left[k] = sum[k] + difference[k];
        right[k] = sum[k] - difference[k];
    }
    fill_signal(res.left, left, count, rate_hz);
    fill_signal(res.right, right, count, rate_hz);
    InputDataStruct& record = storage.audio_in[1];
    record = InputDataStruct{static_cast<double>(count), rate_hz, kTwoSignals, left, right};
    return engine.audio_vsa_stereo_analysis(res, record, params, user);
}

}  // namespace

PilotChoice choose_by_pilot(Storage& storage, const EngineResult& block) {
    ParamStruct& local = storage.auto_params;
    local = storage.params;
    ParamFields& p = local.named;
    put_text(p.windowName, "none ");
    p.windowNameLen = 5.0;
    p.toneDetect = 0.0;
    p.emissionMask = 0.0;
    const bool long_enough = block.count > kPilotLast;
    p.startSample = long_enough ? kPilotFirst : -1.0;
    p.stopSample = long_enough ? kPilotLast : -1.0;
    load_signal(storage.input, block);
    fm_analysis_core(storage.work, local, storage.result, Operation::pilot, storage.input);
    if (!operation_succeeded(storage.result)) {
        return {};
    }
    return {true, storage.result.stereo.stereo_flag != 0.0 ? kRdsTypeStereo : kRdsTypeMono};
}

Status analyse_first_block(Engine& engine, FmAnaRes& res, ParamStruct& params, const FmAnaUserSettingsStruct* user,
                           FM_ANALYSIS_TYPE type) {
    if (type == kRdsTypeOnly) {
        return Status::ok;
    }
    if (type != kRdsTypeMono && type != kRdsTypeStereo) {
        put_text(res.message, kInvalidType);
        res.messageLength = kInvalidTypeLength;
        return Status::rds_failed;
    }
    if (user == nullptr) {
        write_message(res, kNoUser);
        return Status::bad_argument;
    }
    // The audio entry points reset the working parameters to their defaults:
    // the demodulator's continuation (and the rest) is kept aside, so the
    // next block continues this one as it does for type 0.
    Storage& storage = engine.storage();
    const ParamStruct kept = storage.params;
    Status status = Status::ok;
    if (type == kRdsTypeMono) {
        const EngineResult& block = storage.chunk;
        const std::span<const double> multiplex(block.main.values, array_places(block.count, kMaxInputSamples));
        status = engine.audio_vsa_mono_analysis(
            res, mono_record(storage.audio_in[0], storage.audio_samples.mono, multiplex, block.rate_hz), params, *user);
    } else {
        status = stereo_analysis(engine, res, params, *user);
    }
    storage.params = kept;
    return status;
}

}  // namespace fmana
