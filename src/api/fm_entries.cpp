// SPDX-License-Identifier: Apache-2.0
// The programme content of an FM capture: the demodulated signal analyzed as
// one audio channel, or decoded as stereo (sum signal, and for a stereo
// signal left and right with their crosstalk), or either of the two chosen by
// a probe for the stereo pilot (fm_programme.hpp does the programme part).
#include "api/entry_frame.hpp"
#include "api/fm_programme.hpp"
#include "api/transfer.hpp"
#include "common/array_places.hpp"
#include "common/text_field.hpp"

#include <fmana/engine.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace fmana {
namespace {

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
    const std::span<const double> multiplex(result.main.values, array_places(result.count, kMaxInputSamples));
    const Status status = analyze_mono_programme(frame, multiplex, result.rate_hz, params, user);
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
    EntryFrame frame(storage, res, in, params, FrameSettings{.clear = {.stereo = true, .split_input = true}});
    if (!demodulate(frame)) {
        return frame.fail(Status::demod_failed);
    }
    // The multiplex spectrum from 0 Hz is what the caller sees in the main
    // block; the sum channel's analysis keeps it there.
    const Status status =
        analyze_stereo_programme(frame, storage.result, params, user,
                                 StereoProgrammeSettings{.spectrum = MultiplexSpectrum::upper_half_before_decoding});
    if (status != Status::ok) {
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
    EntryFrame frame = EntryFrame::probe(storage, res, in);
    ParamFields& probe_params = frame.params();
    if (storage.input.count > kProbeLastSample) {
        probe_params.startSample = kProbeFirstSample;
        probe_params.stopSample = kProbeLastSample;
    }
    const EngineResult& result = storage.result;
    if (!frame.run(Operation::demodulate)) {
        return frame.fail(Status::demod_failed);
    }

    load_signal(storage.input, result);
    probe_params.windowNameLen = static_cast<double>(put_text(probe_params.windowName, kProbeWindow));
    probe_params.startSample = kWholeRange;
    probe_params.stopSample = kWholeRange;
    const bool ran = frame.run(Operation::pilot);
    res.rds.subcarrier_flag = result.rds.subcarrier_flag;
    if (!ran) {
        return frame.fail(Status::pilot_failed);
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
