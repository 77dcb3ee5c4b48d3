// SPDX-License-Identifier: Apache-2.0
// The audio analysis that the RDS entry runs on its first block, chosen by
// the analysis type: none, mono (the multiplex signal), stereo (the
// demultiplexed channels), or mono or stereo by the pilot detection.
#pragma once

#include "engine/storage.hpp"

#include <fmana/fmana.h>
#include <fmana/engine.hpp>

namespace fmana {

inline constexpr FM_ANALYSIS_TYPE kRdsTypeOnly = 0;
inline constexpr FM_ANALYSIS_TYPE kRdsTypeMono = 1;
inline constexpr FM_ANALYSIS_TYPE kRdsTypeStereo = 2;
inline constexpr FM_ANALYSIS_TYPE kRdsTypeAutomatic = 3;

struct PilotChoice {
    bool ran = false;  ///< false: the pilot detection failed (its message is in storage.result)
    FM_ANALYSIS_TYPE type = kRdsTypeMono;
};

/// Pilot detection on the block's multiplex signal with a private copy of
/// the working parameters (no window, samples 20..2067): stereo analysis
/// when a pilot is found, mono otherwise.
[[nodiscard]] PilotChoice choose_by_pilot(Storage& storage, const EngineResult& block);

/// The audio analysis of type for the demodulated block in storage.chunk.
/// The audio entry points start from their own defaults; the working
/// parameters (the demodulator's continuation among them) are kept across
/// them. On failure the message is in res (the audio entry points' own, or
/// this function's) and the code is returned.
[[nodiscard]] Status analyse_first_block(Engine& engine, FmAnaRes& res, ParamStruct& params,
                                         const FmAnaUserSettingsStruct* user, FM_ANALYSIS_TYPE type);

}  // namespace fmana
