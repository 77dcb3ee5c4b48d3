// SPDX-License-Identifier: Apache-2.0
// The check every operation on caller samples makes before computing: a NaN
// or an infinity would run through every sum and be reported as a figure.
#pragma once

#include "engine/blocks.hpp"

#include <string_view>

namespace fmana {

/// When a loaded sample of input (the first array, and the second when the
/// array mode is 0) is not finite, writes "<prefix>input holds non-finite
/// samples; the first is firstArray[k]. " (or secondArray) into result and
/// returns true; the status is left alone.
bool refuse_non_finite_input(EngineResult& result, const EngineInput& input, std::string_view prefix);

}  // namespace fmana
