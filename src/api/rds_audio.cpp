// SPDX-License-Identifier: Apache-2.0
#include "api/rds_audio.hpp"

#include "api/fm_programme.hpp"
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

void write_message(FmAnaRes& res, std::string_view text) {
    res.messageLength = static_cast<double>(put_text(res.message, text));
}

}  // namespace

PilotChoice choose_by_pilot(EntryFrame& frame, const EngineResult& block) {
    EntryFrame probe = EntryFrame::nested_probe(frame);
    ParamFields& p = probe.params();
    put_text(p.windowName, "none ");
    p.windowNameLen = 5.0;
    p.toneDetect = 0.0;
    p.emissionMask = 0.0;
    const bool long_enough = block.count > kPilotLast;
    p.startSample = long_enough ? kPilotFirst : -1.0;
    p.stopSample = long_enough ? kPilotLast : -1.0;
    Storage& storage = probe.storage();
    load_signal(storage.input, block);
    if (!probe.run(Operation::pilot)) {
        return {};
    }
    return {true, storage.result.stereo.stereo_flag != 0.0 ? kRdsTypeStereo : kRdsTypeMono};
}

Status analyze_first_block(EntryFrame& frame, const EngineResult& block, const ParamStruct& caller,
                           const FmAnaUserSettingsStruct* user, FM_ANALYSIS_TYPE type) {
    FmAnaRes& res = frame.res();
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
    const KeptWorkingParams kept(frame.storage());
    if (type == kRdsTypeMono) {
        const std::size_t count = array_places(block.count, kMaxInputSamples);
        const std::span<const double> multiplex(block.main.values, std::min(count, kHalfArray));
        return analyze_mono_programme(frame, multiplex, block.rate_hz, caller, *user);
    }
    return analyze_stereo_programme(
        frame, block, caller, *user,
        StereoProgrammeSettings{.spectrum = MultiplexSpectrum::whole_when_stereo, .force_stereo = true});
}

}  // namespace fmana
