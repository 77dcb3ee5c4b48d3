// SPDX-License-Identifier: Apache-2.0
// The audio entry points on an engine's storage: audio_vsa_mono_analysis and
// audio_vsa_stereo_analysis, and the FM entry points that hand them the
// demodulated audio in records of their own. The caller's parameters are
// only read; in is rewritten as the exports document.
#pragma once

#include "engine/storage.hpp"

#include <fmana/engine.hpp>

namespace fmana {

[[nodiscard]] Status analyze_mono_audio(Storage& storage, FmAnaRes& res, InputDataStruct& in, const ParamStruct& params,
                                        const FmAnaUserSettingsStruct& user);

[[nodiscard]] Status analyze_stereo_audio(Storage& storage, FmAnaRes& res, InputDataStruct& in,
                                          const ParamStruct& params, const FmAnaUserSettingsStruct& user);

}  // namespace fmana
