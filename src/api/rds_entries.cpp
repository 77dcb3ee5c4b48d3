// SPDX-License-Identifier: Apache-2.0
// RDS/RBDS analysis of an I/Q capture: the capture is demodulated in blocks
// of 65536 samples that continue one another, the first block optionally
// goes through the mono or stereo audio analysis, the multiplex signal of
// the blocks is joined (at most 65536 samples) and the RDS operation decodes
// it; the decoded texts and the bit-error rate against a reference text are
// published in the caller's record.
#include "api/entry_frame.hpp"
#include "api/rds_audio.hpp"
#include "api/rds_publish.hpp"
#include "api/transfer.hpp"
#include "common/array_places.hpp"
#include "common/sample_range.hpp"
#include "common/text_field.hpp"
#include "engine/array_modes.hpp"
#include "engine/load_input.hpp"

#include <fmana/engine.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace fmana {
namespace {

constexpr double kMaxCaptureSamples = 327680.0;  // five blocks: 0.51 s at 639375 Hz
constexpr std::size_t kBlockSamples = kMaxInputSamples;
constexpr double kMinBlockSamples = 200.0;      // the demodulator refuses fewer
constexpr double kMultiplexRate_hz = 127875.0;  // the demodulator's output for 639375 Hz
constexpr double kRateTolerance_hz = 1.0;       // as the demodulator and the RDS front end accept rates

constexpr std::string_view kNoSamples = "RDS: no samples to analyse! ";
constexpr std::string_view kMissingArray = "RDS: a sample array is missing! ";
constexpr std::string_view kHistoryTooLong = "RDS: demodulator history longer than its 100 parameter slots! ";
constexpr std::string_view kWrongRate = "RDS: demodulated multiplex is not at 127875 Hz! ";

// The capture part that is analyzed: the caller's range, applied once here
// so that the blocks join without gaps, and then cleared for the blocks.
InputDataStruct analyzed_capture(const InputDataStruct& in, ParamFields& working) {
    InputDataStruct view = in;
    const std::size_t count = array_places(in.sampleCount, static_cast<std::size_t>(kMaxCaptureSamples));
    if (const std::optional<WholeSampleRange> range =
            rds_capture_sample_range(working.startSample, working.stopSample, count)) {
        view.sampleCount = static_cast<double>(range->count);
        view.firstArray = in.firstArray + range->offset;
        view.secondArray = in.secondArray == nullptr ? nullptr : in.secondArray + range->offset;
    }
    working.startSample = -1.0;
    working.stopSample = -1.0;
    return view;
}

// The blocks of the capture: each continues the previous one through the
// demodulator's values in the working parameters, and their multiplex
// signals are joined for the RDS operation.
class RdsBlocks {
public:
    explicit RdsBlocks(Storage& storage) : storage_(storage) {}

    // The demodulator's continuation values into the working parameters.
    bool hand_over(const FmDemodArea& demod) {
        ParamFields& working = storage_.params.named;
        const double length = demod.history_len;
        if (!(length >= 0.0 && length <= static_cast<double>(std::size(working.demodHistory)))) {
            return false;
        }
        working.demodHistoryLen = length;
        std::copy_n(demod.history, array_places(length, std::size(working.demodHistory)), working.demodHistory);
        working.demodDecimOffset = demod.decim_offset;
        working.demodLastPhase = demod.last_phase_rad;
        return true;
    }

    // Appends the block's multiplex signal; false when the joined buffer is full.
    bool append(const EngineResult& block) {
        const std::size_t count = array_places(block.count, kMaxInputSamples);
        const std::size_t taken = std::min(count, kMaxInputSamples - joined_);
        std::copy_n(block.main.values, taken, storage_.rds_joined + joined_);
        joined_ += taken;
        return taken == count && joined_ < kMaxInputSamples;
    }

    // The joined signal as the RDS operation's input: the first 32768 samples
    // in the first array, the rest from the start of the second; the RDS
    // operation reads the two arrays on as one real signal.
    void load_joined() {
        EngineInput& input = storage_.input;
        const std::size_t first = std::min(joined_, kHalfArray);
        input.count = static_cast<double>(joined_);
        input.rate_hz = kMultiplexRate_hz;
        input.array_mode = kArrayModeOneSignal;
        std::copy_n(storage_.rds_joined, first, input.first);
        std::copy_n(storage_.rds_joined + first, joined_ - first, input.second);
    }

private:
    Storage& storage_;
    std::size_t joined_ = 0;
};

// What the caller's record held of an earlier call is cleared first.
void clear_rds_fields(FmAnaRes& res) {
    res.status = 0.0;
    std::fill(std::begin(res.message), std::end(res.message), '\0');
    res.messageLength = 0.0;
    clear_block(res.rds);
    clear_block(res.rdsText);
    res.rdsBaseband.rate = 0.0;
    res.rdsBaseband.count = 0.0;
}

}  // namespace

Status Engine::fm_vsa_RDS_analysis(FmAnaRes& res, InputDataStruct& in, ParamStruct& params,
                                   const FmAnaUserSettingsStruct* user, FM_ANALYSIS_TYPE type,
                                   const RdsRefStringStruct* ref) noexcept {
    Storage& storage = *storage_;
    clear_rds_fields(res);
    // The samples go in block by block; the record carries no version text.
    EntryFrame frame(storage, res, in, params,
                     FrameSettings{.clear = {.stereo = true, .chunk = true},
                                   .samples = FrameSamples::per_block,
                                   .stamp_version = false,
                                   .failure = FrameFailure::status_and_length});
    RdsBlocks blocks(storage);

    if (in.sampleCount > kMaxCaptureSamples) {
        in.sampleCount = kMaxCaptureSamples;  // the caller sees how much was analyzed
    }
    if (!(in.sampleCount >= 1.0)) {
        return frame.fail(Status::bad_argument, kNoSamples);
    }
    if (!sample_arrays_present(in, SampleArrays::iq)) {
        return frame.fail(Status::bad_argument, kMissingArray);
    }
    const InputDataStruct capture = analyzed_capture(in, storage.params.named);
    const std::size_t block_count =
        (array_places(capture.sampleCount, static_cast<std::size_t>(kMaxCaptureSamples)) + kBlockSamples - 1) /
        kBlockSamples;

    double block_rate_hz = 0.0;
    for (std::size_t c = 0; c < block_count; ++c) {
        // A last block too short to demodulate adds nothing worth a failure.
        const double remaining = capture.sampleCount - static_cast<double>(c * kBlockSamples);
        if (c > 0 && remaining < kMinBlockSamples) {
            break;
        }
        load_input(storage.input, capture, c * kBlockSamples);
        if (!frame.run(Operation::demodulate, storage.chunk, storage.input)) {
            return frame.fail(Status::demod_failed, storage.chunk);
        }
        const EngineResult& block = storage.chunk;
        if (c == 0) {
            if (type == kRdsTypeAutomatic) {
                const PilotChoice choice = choose_by_pilot(frame, block);
                if (!choice.ran) {
                    return frame.fail(Status::pilot_failed);
                }
                res.stereo = FmStereoArea{};
                type = choice.type;
            }
            res.demod = block.demod;
            publish_signal(res.multiplex, block);
        }
        if (!blocks.hand_over(block.demod)) {
            return frame.fail(Status::demod_failed, kHistoryTooLong);
        }
        const bool room = blocks.append(block);
        block_rate_hz = block.rate_hz;
        if (c == 0) {
            const Status audio = analyze_first_block(frame, block, params, user, type);
            if (audio != Status::ok) {
                res.status = 0.0;  // the message is the audio analysis' own
                return audio;
            }
        }
        if (!room) {
            break;
        }
    }

    if (!(std::fabs(block_rate_hz - kMultiplexRate_hz) <= kRateTolerance_hz)) {
        return frame.fail(Status::rds_failed, kWrongRate);
    }
    blocks.load_joined();
    if (!frame.run(Operation::rds)) {
        return frame.fail(Status::rds_failed);
    }
    publish_rds(storage, res, ref);
    res.status = 1.0;
    return Status::ok;
}

}  // namespace fmana
