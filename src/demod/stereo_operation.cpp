// SPDX-License-Identifier: Apache-2.0
// Engine operation 's': the multiplex signal in the input buffer becomes the
// sum signal (first half of the main array) and the difference signal
// (second half) at 42625 Hz, with the stereo flag and the pilot's phase,
// frequency offset and level in the stereo area.
#include "common/array_places.hpp"
#include "common/numeric.hpp"
#include "demod/stereo_demux.hpp"
#include "demod/stereo_work.hpp"
#include "engine/core.hpp"
#include "engine/input_check.hpp"
#include "engine/message.hpp"

#include <cmath>
#include <string_view>

namespace fmana {
namespace {

constexpr double kFallbackOutputRate_hz = 127875.0;  // what a negative stereoFs selects
constexpr double kNoPilotLevel_db = -1000.0;         // level reported when none was measured

constexpr std::string_view kErrorPrefix = "stereo-demultiplex ERROR: ";
constexpr std::string_view kInsufficientData = "stereo-demultiplex ERROR: insufficient data for analysis. ";
constexpr std::string_view kInvalidRate = "stereo-demultiplex ERROR: invalid input sampling rate. ";
constexpr std::string_view kInvalidGain = "stereo-demultiplex ERROR: invalid difference gain. ";

// stereoFs when it is a usable rate; a negative, zero or non-finite value
// selects 127875 Hz.
double output_rate_hz(double stereo_fs) {
    return std::isfinite(stereo_fs) && stereo_fs > 0.0 ? stereo_fs : kFallbackOutputRate_hz;
}

}  // namespace

void stereo_operation(OperationContext& ctx) {
    const ParamFields& p = ctx.params.named;
    const EngineInput& input = ctx.input;
    EngineResult& result = ctx.result;

    // NaN and infinite counts say nothing about the samples loaded: refused too.
    if (!(input.count >= static_cast<double>(kMinStereoSamples)) || !std::isfinite(input.count)) {
        set_message(result, kInsufficientData);
        return;
    }
    if (!(input.rate_hz > 0.0) || !std::isfinite(input.rate_hz)) {
        set_message(result, kInvalidRate);
        return;
    }
    if (refuse_non_finite_input(result, input, kErrorPrefix)) {
        return;
    }
    if (!std::isfinite(p.stereoDiffGain)) {
        set_message(result, kInvalidGain);
        return;
    }

    // The filters run in the scratch arrays: at most their 32768 samples.
    const std::size_t n = array_places(input.count, kHalfArray);
    const double rate_hz = input.rate_hz;
    StereoSettings settings;
    settings.rate_hz = rate_hz;
    settings.output_rate_hz = output_rate_hz(p.stereoFs);
    settings.difference_gain = p.stereoDiffGain;
    settings.quadrature_carrier = p.subcarrierPhaseMode == 0.0;
    settings.force_stereo = p.forceStereo >= 1.0;

    // A low output rate can leave no output sample at all.
    if (stereo_grid(n, rate_hz, settings.output_rate_hz).count == 0) {
        set_message(result, kInsufficientData);
        return;
    }

    const StereoBuffers buffers{ctx.work.scratch[0], ctx.work.scratch[1], stereo_work(ctx.work).pilot};
    const StereoOutcome outcome = demultiplex_stereo(std::span<const double>(input.first, n), settings, buffers,
                                                     result.main.first_half(), result.main.second_half());

    FmStereoArea& area = result.stereo;
    const PilotEstimate& pilot = outcome.pilot;
    area.stereo_flag = pilot.stereo ? 1.0 : 0.0;
    area.pilot_phase_rad = pilot.phase_rad;
    area.pilot_offset_hz = -pilot.offset_hz;  // pilot frequency minus 19000 Hz
    area.pilot_level_db =
        pilot.power_hz2 && *pilot.power_hz2 > 0.0 ? db_from_power(*pilot.power_hz2) : kNoPilotLevel_db;

    // The rate the samples have: rate / factor, which is stereoFs whenever it
    // divides the input rate (42625 Hz at 127875 and 213125 Hz).
    result.rate_hz = outcome.grid.output_rate_hz;
    result.count = static_cast<double>(outcome.grid.count);
    result.status = 1.0;
}

}  // namespace fmana
