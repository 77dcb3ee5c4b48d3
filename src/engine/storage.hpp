// All working storage of one engine, allocated once when the engine is made.
#pragma once

#include "common/sizes.hpp"
#include "engine/blocks.hpp"
#include "engine/workspace.hpp"

#include <cstring>
#include <type_traits>

namespace fmana {

struct Storage {
    ParamStruct params{};        // working parameters of every call
    ParamStruct auto_params{};   // parameters of the probing calls
    EngineInput input{};         // input of every call except crosstalk
    EngineInput split_input{};   // left and right spectra for crosstalk
    EngineResult result{};       // result of every call except the two below
    EngineResult stereo{};       // result of the stereo demultiplexer
    EngineResult chunk{};        // per-block demodulation of the RDS entry
    InputDataStruct audio_in[2]{};  // records handed to the audio entry points
    // The RDS entry's buffers: the multiplex signal joined from its blocks,
    // and the samples it hands to the audio entry points (mono or sum, left, right).
    double rds_joined[kMaxInputSamples]{};
    double rds_audio[3][kHalfArray]{};
    Workspace work{};
};

// Zeroes a record or block in place (no temporary copy of a megabyte block).
template <typename Block>
void clear_block(Block& block) {
    static_assert(std::is_trivially_copyable_v<Block>);
    std::memset(static_cast<void*>(&block), 0, sizeof block);
}

}  // namespace fmana
