// SPDX-License-Identifier: Apache-2.0
// The audio analysis that the RDS entry runs on its first block, chosen by
// the analysis type: none, mono (the multiplex signal), stereo (the
// demultiplexed channels), or mono or stereo by the pilot detection.
#pragma once

#include "api/entry_frame.hpp"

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

/// Pilot detection on the block's multiplex signal, a probe nested in the
/// RDS entry's frame (no window, samples 20..2067): stereo analysis when a
/// pilot is found, mono otherwise. The working parameters are not written.
[[nodiscard]] PilotChoice choose_by_pilot(EntryFrame& frame, const EngineResult& block);

/// The audio analysis of type for the demodulated block, nested in the RDS
/// entry's frame. The audio entry points start from their own defaults; the
/// working parameters (the demodulator's continuation among them) are kept
/// across them. On failure the message is in res (the audio entry points'
/// own, or this function's) and the code is returned.
[[nodiscard]] Status analyze_first_block(EntryFrame& frame, const EngineResult& block, const ParamStruct& caller,
                                         const FmAnaUserSettingsStruct* user, FM_ANALYSIS_TYPE type);

}  // namespace fmana
