// SPDX-License-Identifier: Apache-2.0
// Copies a caller's sample record into the engine's input buffer.
#pragma once

#include "engine/blocks.hpp"

#include <cstddef>

namespace fmana {

// Loads the caller's samples from index offset on: at most 65536 samples of
// the first array, and of the second when the array mode is 0. The count is
// stored as given (less the offset, capped at 65536, not rounded); a count
// that is negative, NaN or otherwise not positive loads no sample, and a null
// array is not read. Returns 0.
int load_input(EngineInput& input, const InputDataStruct& caller, std::size_t offset);

// The input block as clearing it and then load_input(input, caller, 0) leave
// it, writing every byte once: what is not loaded is zeroed, what is loaded
// is not zeroed first.
void reload_input(EngineInput& input, const InputDataStruct& caller);

}  // namespace fmana
