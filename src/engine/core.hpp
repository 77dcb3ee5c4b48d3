// SPDX-License-Identifier: Apache-2.0
// fm_analysis_core: runs one engine operation selected by a one-character
// code. Every call first rewrites the whole result block with its defaults;
// the outcome is the status and message in that block.
#pragma once

#include "engine/blocks.hpp"
#include "engine/operation_list.hpp"
#include "engine/workspace.hpp"

namespace fmana {

// The registered operations by name; the underlying value is the one-letter
// code that selects the operation.
enum class Operation : char {
#define FMANA_OPERATION_NAME(code, name, function) name = code,
    FMANA_OPERATION_LIST(FMANA_OPERATION_NAME)
#undef FMANA_OPERATION_NAME
};

// What an operation sees: read-only parameters and input, its result block
// and the engine's working memory.
struct OperationContext {
    const ParamStruct& params;
    EngineResult& result;
    const EngineInput& input;
    Workspace& work;
};

using OperationFn = void (*)(OperationContext&);

#define FMANA_DECLARE_OPERATION(code, name, function) void function(OperationContext& ctx);
FMANA_OPERATION_LIST(FMANA_DECLARE_OPERATION)
#undef FMANA_DECLARE_OPERATION

// The operation registered for code, or nullptr when it is not defined.
[[nodiscard]] OperationFn find_operation(char code);

// Runs the operation of a one-letter code; a code without an operation fails
// with the engine's message.
void fm_analysis_core(Workspace& work, const ParamStruct& params, EngineResult& result, char code,
                      const EngineInput& input);

inline void fm_analysis_core(Workspace& work, const ParamStruct& params, EngineResult& result, Operation operation,
                             const EngineInput& input) {
    fm_analysis_core(work, params, result, static_cast<char>(operation), input);
}

}  // namespace fmana
