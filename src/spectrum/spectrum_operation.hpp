// SPDX-License-Identifier: Apache-2.0
// What the spectrum operation adds to the kernels it runs: the weighting of
// the spectrum it leaves in the engine's result block.
#pragma once

#include "engine/blocks.hpp"

#include <span>

namespace fmana {

/// Applies the weighting filter named in name_field (32 characters) with its
/// parameter to the spectrum in result (points in result.count).
void apply_spectrum_weighting(std::span<const char, 32> name_field, EngineResult& result, double parameter);

}  // namespace fmana
