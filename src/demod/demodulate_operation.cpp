// SPDX-License-Identifier: Apache-2.0
// Engine operation 'd': FM demodulation of the I/Q input into the multiplex
// signal (deviation in Hz) with its deviation statistics and the state that
// continues the capture in the next block.
#include "common/array_places.hpp"
#include "common/sample_range.hpp"
#include "demod/deviation_stats.hpp"
#include "dsp/channel_filter.hpp"
#include "dsp/fir_tables.hpp"
#include "dsp/fm_demod_chain.hpp"
#include "engine/core.hpp"
#include "engine/input_check.hpp"
#include "engine/message.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace fmana {
namespace {

constexpr double kRate639k_hz = 639375.0;
constexpr double kRate1278k_hz = 1278750.0;
constexpr double kRateTolerance_hz = 1.0;
constexpr double kOutputRate_hz = 127875.0;
constexpr double kOutputRateFast_hz = 213125.0;
constexpr double kMinSamples = 200.0;
constexpr std::size_t kStartupDrop = 39;     // decimated samples of filter start-up
constexpr std::size_t kStatisticsTail = 41;  // last outputs left out of the statistics
constexpr std::size_t kPiece = 4096;         // input samples demodulated per pass through the chain

constexpr std::string_view kInvalidRate = "ERROR: Invalid input sampling rate: must be either 639375 or 1278750! ";
constexpr std::string_view kErrorPrefix = "fmdemod ERROR: ";
constexpr std::string_view kInsufficientData = "fmdemod ERROR: insufficient data for analysis. ";
constexpr std::string_view kInvalidOutputRate = "fmdemod Warning: invalid output sampling rate, 127875 used! ";

std::span<const double> channel_taps(bool fast_input, double if_filter_bw) {
    if (fast_input) {
        return if_filter_bw == 120.0 ? std::span<const double>(kFirC101) : std::span<const double>(kFirC41);
    }
    if (if_filter_bw == 120.0) {
        return kFirC53N;
    }
    return if_filter_bw == 240.0 ? std::span<const double>(kFirC41W) : std::span<const double>(kFirC53);
}

}  // namespace

void demodulate_operation(OperationContext& ctx) {
    const ParamFields& p = ctx.params.named;
    const EngineInput& input = ctx.input;
    EngineResult& result = ctx.result;
    FmDemodArea& area = result.demod;

    const double rate_hz = input.rate_hz;
    const bool at_639k = std::fabs(rate_hz - kRate639k_hz) <= kRateTolerance_hz;
    const bool at_1278k = std::fabs(rate_hz - kRate1278k_hz) <= kRateTolerance_hz;
    if (!at_639k && !at_1278k) {
        set_message(result, kInvalidRate);
        return;
    }
    // NaN and infinite counts say nothing about the data loaded: refused too.
    if (!(input.count >= kMinSamples) || !std::isfinite(input.count)) {
        set_message(result, kInsufficientData);
        return;
    }
    if (refuse_non_finite_input(result, input, kErrorPrefix)) {
        return;
    }
    double output_rate_hz = p.demodFs;
    if (output_rate_hz != kOutputRate_hz && output_rate_hz != kOutputRateFast_hz) {
        // A warning: the message stays, the status follows the outcome below.
        set_message(result, kInvalidOutputRate);
        output_rate_hz = kOutputRate_hz;
    }

    const std::size_t loaded = array_places(input.count, kMaxInputSamples);
    const WholeSampleRange range = demodulator_sample_range(p.startSample, p.stopSample, loaded);
    if (static_cast<double>(range.count) < kMinSamples) {
        result.status = 0.0;
        set_message(result, kInsufficientData);
        return;
    }

    const bool channel_filtered = p.ifFilterBw > 0.0;
    const double ratio = at_1278k ? rate_hz / 2.0 / output_rate_hz : rate_hz / output_rate_hz;
    FmDemodChain chain({.input_rate_hz = rate_hz,
                        .half_band_first = at_1278k,
                        .decimation = std::lround(ratio) == 3 ? DemodDecimation::by3 : DemodDecimation::by5});

    // The direct path continues from the caller's state; the channel-filter
    // path starts from the area's own zero state (history 0, last phase 0).
    if (channel_filtered) {
        chain.start_against_zero_phase();
    } else {
        const std::size_t history_len = array_places(p.demodHistoryLen, FmDemodChain::kMaxHistory);
        chain.set_state(std::span<const double>(p.demodHistory, history_len), p.demodDecimOffset, p.demodLastPhase);
    }
    const bool drop_startup = !chain.has_previous();

    std::span<double> work_a(ctx.work.scratch[0]);
    std::span<double> work_b(ctx.work.scratch[1]);
    const std::span<const double> all_i(input.first, loaded);
    const std::span<const double> all_q(input.second, loaded);
    const std::span<const double> taps = channel_taps(at_1278k, p.ifFilterBw);
    std::span<double> out(result.main.values);
    std::size_t produced = 0;
    for (std::size_t start = range.offset; start < range.offset + range.count; start += kPiece) {
        const std::size_t length = std::min(kPiece, range.offset + range.count - start);
        std::span<const double> i = all_i.subspan(start, length);
        std::span<const double> q = all_q.subspan(start, length);
        if (channel_filtered) {
            // Every sample of the range is filtered, with the samples before it as history.
            channel_filter(taps, all_i, start, work_a.first(length));
            channel_filter(taps, all_q, start, work_b.first(length));
            i = work_a.first(length);
            q = work_b.first(length);
        }
        produced += chain.process(i, q, work_a, work_b, out.subspan(produced));
    }

    std::size_t count = produced;
    if (drop_startup) {
        const std::size_t dropped = std::min(kStartupDrop, produced);
        std::memmove(out.data(), out.data() + dropped, (produced - dropped) * sizeof(double));
        count = produced - dropped;
    }

    // The last outputs still carry the end of the block; with too few outputs
    // for that, all of them are taken.
    const std::size_t taken = count > kStatisticsTail ? count - kStatisticsTail : count;
    const DeviationStats stats = deviation_stats(out.first(taken));
    area.max_deviation_hz = stats.max_hz;
    area.min_deviation_hz = stats.min_hz;
    area.half_peak_to_peak_hz = (stats.max_hz - stats.min_hz) / 2.0;
    area.rms_deviation_hz = stats.rms_hz;
    area.mean_deviation_hz = stats.mean_hz;
    std::fill(std::begin(area.history), std::end(area.history), 0.0);
    area.history_len =
        static_cast<double>(chain.get_history(std::span<double, FmDemodChain::kMaxHistory>(area.history)));
    area.decim_offset = chain.phase();
    area.last_phase_rad = chain.last_phase_rad();

    result.rate_hz = chain.output_rate_hz();
    result.count = static_cast<double>(count);
    result.status = 1.0;
}

}  // namespace fmana
