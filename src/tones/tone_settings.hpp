// SPDX-License-Identifier: Apache-2.0
// The tone-search settings that the tone detection and the audio analysis
// read from the working parameters.
#pragma once

#include "tones/tone_search.hpp"

#include <fmana/fmana.h>

namespace fmana {

/// The search settings of parameter slots 127, 128, 131..133 and 288..290.
[[nodiscard]] ToneSearchSettings tone_search_settings(const ParamFields& params);

}  // namespace fmana
