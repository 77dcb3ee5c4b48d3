// fm_analysis_core: runs one engine operation selected by a one-character
// code. Every call first rewrites the whole result block with its defaults;
// the outcome is the status and message in that block.
#pragma once

#include "engine/blocks.hpp"
#include "engine/operation_list.hpp"
#include "engine/workspace.hpp"

namespace fmana {

// What an operation sees: read-only parameters and input, its result block
// and the engine's working memory.
struct OperationContext {
    const ParamStruct& params;
    EngineResult& result;
    const EngineInput& input;
    Workspace& work;
};

using OperationFn = void (*)(OperationContext&);

#define FMANA_DECLARE_OPERATION(code, name) void name(OperationContext& ctx);
FMANA_OPERATION_LIST(FMANA_DECLARE_OPERATION)
#undef FMANA_DECLARE_OPERATION

// The operation registered for code, or nullptr when it is not defined.
[[nodiscard]] OperationFn find_operation(char code);

void fm_analysis_core(Workspace& work, const ParamStruct& params, EngineResult& result, char code,
                      const EngineInput& input);

}  // namespace fmana
