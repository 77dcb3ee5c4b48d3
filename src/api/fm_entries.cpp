// SPDX-License-Identifier: Apache-2.0
// The programme content of an FM capture: the demodulated signal analysed as
// one audio channel, or decoded as stereo (sum signal, and for a stereo
// signal left and right with their crosstalk), or either of the two chosen by
// a probe for the stereo pilot. The audio work is done by the audio entry
// points, which get the demodulated audio in records of the engine's own
// storage (no allocation per call).
#include "api/audio_entries.hpp"
#include "api/entry_frame.hpp"
#include "api/transfer.hpp"
#include "common/array_places.hpp"
#include "common/text_field.hpp"
#include "engine/load_input.hpp"

#include <fmana/engine.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace fmana {
namespace {

constexpr double kOneSignal = 1.0;    // array mode of one real signal
constexpr double kTwoSignals = -1.0;  // array mode that asks for both channels

// The probe demodulates samples 10..20800 of a longer capture (20791
// samples, about 32 ms): enough for the pilot detection's 8192 multiplex
// samples at the finest resolution, without the first samples, where the
// decimation filters start from zero.
constexpr double kProbeFirstSample = 10.0;
constexpr double kProbeLastSample = 20800.0;
constexpr std::string_view kProbeWindow = "blackmanharris ";
constexpr double kWholeRange = -1.0;  // startSample / stopSample: the whole input

// 'd' on the loaded capture; on success the deviation figures and the
// multiplex signal with its time axis go into res.
bool demodulate(EntryFrame& frame) {
    if (!frame.run(Operation::demodulate)) {
        return false;
    }
    const EngineResult& result = frame.storage().result;
    frame.res().demod = result.demod;
    publish_signal(frame.res().multiplex, result);
    return true;
}

// A record for the audio entry points over samples of the engine's storage.
// A count below one (a demodulator that gave no sample) stays 0, never a
// negative load count.
InputDataStruct audio_record(std::size_t count, double rate_hz, double array_mode, double* first, double* second) {
    return InputDataStruct{static_cast<double>(count), rate_hz, array_mode, first, second};
}

// One channel formed from the sum and difference signals into a signal block
// with its time axis; the block's engine value is left alone.
void publish_channel(SignalBlock& block, std::span<const double> channel, double rate_hz) {
    std::copy(channel.begin(), channel.end(), block.samples);
    for (std::size_t k = 0; k < channel.size(); ++k) {
        block.time[k] = static_cast<double>(k + 1) / rate_hz;
    }
    block.rate = rate_hz;
    block.count = static_cast<double>(channel.size());
}

Status fm_mono(Storage& storage, FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params,
               const FmAnaUserSettingsStruct& user) {
    if (!sample_arrays_present(in, SampleArrays::iq)) {
        return Status::bad_argument;
    }
    EntryFrame frame(storage, res, in, params);
    if (!demodulate(frame)) {
        return frame.fail(Status::demod_failed);
    }
    // The whole multiplex signal, at the demodulator's rate, as one channel.
    const EngineResult& result = storage.result;
    const std::size_t n = array_places(result.count, kMaxInputSamples);
    std::copy_n(result.main.values, n, storage.audio_samples.mono);
    InputDataStruct& packed = storage.audio_in[0];
    packed = audio_record(n, result.rate_hz, kOneSignal, storage.audio_samples.mono, nullptr);
    const Status status = analyse_mono_audio(storage, res, packed, params, user);
    if (status != Status::ok) {
        return status;
    }
    return frame.succeed();
}

Status fm_stereo(Storage& storage, FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params,
                 const FmAnaUserSettingsStruct& user) {
    if (!sample_arrays_present(in, SampleArrays::iq)) {
        return Status::bad_argument;
    }
    EntryFrame frame(storage, res, in, params, ExtraBlocks{.stereo = true, .split_input = true});
    if (!demodulate(frame)) {
        return frame.fail(Status::demod_failed);
    }

    // The multiplex spectrum is what the caller sees in the main block; the
    // sum channel's analysis keeps it there. Its failure is not reported:
    // the block then holds what the engine left.
    const EngineResult& result = storage.result;
    load_signal(storage.input, result);
    storage.params.named.toneDetect = 0.0;
    (void)frame.run(Operation::spectrum);
    publish_upper_half_spectrum(res.mainSpectrum, result);

    const EngineResult& decoded = storage.stereo;
    if (!frame.run(Operation::stereo, storage.stereo, storage.input)) {
        return frame.fail(Status::stereo_failed, decoded);
    }
    res.stereo = decoded.stereo;

    // Sum channel: the audio figures of a mono receiver.
    const std::size_t m = array_places(decoded.count, kHalfArray);
    const double rate_hz = decoded.rate_hz;
    const std::span<const double> sum = decoded.main.first_half().first(m);
    const std::span<const double> difference = decoded.main.second_half().first(m);
    FmAudioSamples& samples = storage.audio_samples;
    std::copy(sum.begin(), sum.end(), samples.mono);
    storage.audio_in[0] = audio_record(m, rate_hz, kOneSignal, samples.mono, nullptr);
    Status status = analyse_mono_audio(storage, res, storage.audio_in[0], params, user);
    if (status != Status::ok) {
        return status;
    }
    if (res.stereo.stereo_flag != 1.0) {
        return frame.succeed();
    }

    // Stereo: left = sum + difference, right = sum - difference.
    for (std::size_t k = 0; k < m; ++k) {
        samples.left[k] = sum[k] + difference[k];
        samples.right[k] = sum[k] - difference[k];
    }
    publish_channel(res.left, std::span<const double>(samples.left, m), rate_hz);
    publish_channel(res.right, std::span<const double>(samples.right, m), rate_hz);
    storage.audio_in[1] = audio_record(m, rate_hz, kTwoSignals, samples.left, samples.right);
    status = analyse_stereo_audio(storage, res, storage.audio_in[1], params, user);
    if (status != Status::ok) {
        // The sum channel's analysis has set the status to success; the
        // record must not read success beside a failure code.
        res.status = 0.0;
        return status;
    }
    return frame.succeed();
}

Status probe(Storage& storage, FmAnaRes& res, const InputDataStruct& in, PilotProbe& found) {
    if (!sample_arrays_present(in, SampleArrays::iq)) {
        return Status::bad_argument;
    }
    std::memset(res.message, 0, 4);
    res.messageLength = 0.0;

    // The probe runs with the defaults in a parameter block of its own.
    run_defaults_and_load(storage, in);
    storage.auto_params = storage.result.params;
    std::memcpy(res.version, storage.result.version, sizeof res.version);
    res.versionEnd = '\0';

    ParamFields& probe_params = storage.auto_params.named;
    if (storage.input.count > kProbeLastSample) {
        probe_params.startSample = kProbeFirstSample;
        probe_params.stopSample = kProbeLastSample;
    }
    EngineResult& result = storage.result;
    fm_analysis_core(storage.work, storage.auto_params, result, Operation::demodulate, storage.input);
    if (!operation_succeeded(result)) {
        bounded_copy(res.message, result.message);
        return Status::demod_failed;
    }

    load_signal(storage.input, result);
    probe_params.windowNameLen = static_cast<double>(put_text(probe_params.windowName, kProbeWindow));
    probe_params.startSample = kWholeRange;
    probe_params.stopSample = kWholeRange;
    fm_analysis_core(storage.work, storage.auto_params, result, Operation::pilot, storage.input);
    res.rds.subcarrier_flag = result.rds.subcarrier_flag;
    if (!operation_succeeded(result)) {
        bounded_copy(res.message, result.message);
        return Status::pilot_failed;
    }
    found.pilot = result.stereo.stereo_flag != 0.0;
    found.pilot_level_db = result.stereo.pilot_level_db;
    found.rds_subcarrier = result.rds.subcarrier_flag == 1.0;
    return Status::ok;
}

}  // namespace

Status Engine::fm_vsa_mono_analysis(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params,
                                    const FmAnaUserSettingsStruct& user) noexcept {
    return fm_mono(*storage_, res, in, params, user);
}

Status Engine::fm_vsa_stereo_analysis(FmAnaRes& res, const InputDataStruct& in, const ParamStruct& params,
                                      const FmAnaUserSettingsStruct& user) noexcept {
    return fm_stereo(*storage_, res, in, params, user);
}

Status Engine::probe_stereo_pilot(FmAnaRes& res, const InputDataStruct& in, PilotProbe& found) noexcept {
    found = PilotProbe{};
    return probe(*storage_, res, in, found);
}

Status Engine::fm_vsa_analysis(FmAnaRes& res, const InputDataStruct& in, ParamStruct& params,
                               const FmAnaUserSettingsStruct& user) noexcept {
    PilotProbe found;
    const Status status = probe(*storage_, res, in, found);
    if (status != Status::ok) {
        return status;
    }
    if (found.pilot) {
        // The decoder's own pilot tests decide, whatever the caller forced.
        params.named.forceStereo = 0.0;
        return fm_stereo(*storage_, res, in, params, user);
    }
    return fm_mono(*storage_, res, in, params, user);
}

}  // namespace fmana
