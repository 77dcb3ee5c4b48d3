// SPDX-License-Identifier: Apache-2.0
// All working storage of one engine, allocated once when the engine is made.
#pragma once

#include "common/sizes.hpp"
#include "engine/blocks.hpp"
#include "engine/workspace.hpp"

#include <cstring>
#include <type_traits>

namespace fmana {

// The audio that the FM entry points hand to the audio entry points: the
// demodulated signal (or the stereo sum signal), and the left and right
// channels formed from the sum and difference signals.
struct FmAudioSamples {
    double mono[kMaxInputSamples];
    double left[kHalfArray];
    double right[kHalfArray];
};

struct Storage {
    ParamStruct params{};            // working parameters of every call
    ParamStruct auto_params{};       // parameters of the probing calls
    EngineInput input{};             // input of every call except crosstalk
    EngineInput split_input{};       // left and right spectra for crosstalk
    EngineResult result{};           // result of every call except the two below
    EngineResult stereo{};           // result of the stereo demultiplexer
    EngineResult chunk{};            // per-block demodulation of the RDS entry
    InputDataStruct audio_in[2]{};   // records handed to the audio entry points
    FmAudioSamples audio_samples{};  // the arrays those records point to
    // The multiplex signal that the RDS entry joins from its blocks.
    double rds_joined[kMaxInputSamples]{};
    Workspace work{};
};

// Zeroes a record or block in place (no temporary copy of a megabyte block).
template <typename Block>
void clear_block(Block& block) {
    static_assert(std::is_trivially_copyable_v<Block>);
    std::memset(static_cast<void*>(&block), 0, sizeof block);
}

}  // namespace fmana
