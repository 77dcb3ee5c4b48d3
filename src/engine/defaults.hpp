// SPDX-License-Identifier: Apache-2.0
// Default parameters and the start-up contents of the result block.
#pragma once

#include "engine/blocks.hpp"

#include <string_view>

namespace fmana {

inline constexpr std::string_view kVersionText = "1.2.15 (2009-09-29) QVT";

enum class DefaultNames {
    without,  // the echo every call writes: no names, weighting parameters not yet completed
    with      // the full default record that operation 'p' completes
};

// Writes every slot of params with its default.
void write_default_params(ParamStruct& params, DefaultNames names);

// Rewrites the whole result block as every engine call does first: status
// 0, empty message, version text, the default parameter echo without names,
// and the start-up values of the result areas; everything else zero.
void reset_result_block(EngineResult& result);

// What operation 'p' adds: the full default record in the parameter echo,
// and success.
void complete_default_params(EngineResult& result);

// The result block as operation 'p' leaves it: reset_result_block, then
// complete_default_params (without the engine call, whose scratch arrays
// 'p' never uses).
void emulate_defaults_operation(EngineResult& result);

}  // namespace fmana
