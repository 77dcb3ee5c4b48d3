// SPDX-License-Identifier: Apache-2.0
// Engine operation 'c': the crosstalk between the left and right channels at
// each test tone. The input buffer holds the frequency axis in the first
// array and the two dB spectra side by side in the second: the left one from
// index 0, the right one from index 32768 (both with the input's count).
#include "audio/crosstalk.hpp"
#include "common/array_places.hpp"
#include "engine/core.hpp"
#include "engine/message.hpp"

#include <bit>
#include <span>

namespace fmana {

static_assert(sizeof(CrosstalkFigures) == sizeof(FmCrosstalkArea));

void crosstalk_operation(OperationContext& ctx) {
    const ParamFields& params = ctx.params.named;
    const EngineInput& input = ctx.input;
    EngineResult& result = ctx.result;

    const std::size_t points = array_places(input.count, kHalfArray);
    const std::span<const double> frequency_hz(input.first, points);
    const std::span<const double> left_db(input.second, points);
    const std::span<const double> right_db(input.second + kHalfArray, points);
    const ChannelTones left{params.leftToneFreq, params.leftToneLevel, params.leftToneCount};
    const ChannelTones right{params.rightToneFreq, params.rightToneLevel, params.rightToneCount};

    const CrosstalkResult r =
        analyze_crosstalk(frequency_hz, left_db, right_db, left, right, params.crosstalkWindow, params.freqTolerance);
    if (r.outcome == CrosstalkOutcome::no_channel_tone) {
        set_message(result, r.message);
        return;
    }
    // The strongest level and the (possibly empty) count are stored before
    // an empty test-tone list fails the operation.
    result.crosstalk = std::bit_cast<FmCrosstalkArea>(r.figures);
    if (r.outcome != CrosstalkOutcome::ok) {
        set_message(result, r.message);
        return;
    }
    result.status = 1.0;
}

}  // namespace fmana
