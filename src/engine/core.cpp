// SPDX-License-Identifier: Apache-2.0
#include "engine/core.hpp"

#include "engine/defaults.hpp"
#include "engine/message.hpp"

#include <array>
#include <utility>

namespace fmana {
namespace {

constexpr std::array kOperations = {
#define FMANA_OPERATION_ENTRY(code, name, function) std::pair<char, OperationFn>{code, &function},
    FMANA_OPERATION_LIST(FMANA_OPERATION_ENTRY)
#undef FMANA_OPERATION_ENTRY
};

// Every registered code lies in 'a'..'v' (the only codes the engine
// dispatches) and is registered once, so no operation is silently unreachable.
constexpr bool registered_codes_are_sound() {
    for (std::size_t i = 0; i < kOperations.size(); ++i) {
        if (kOperations[i].first < 'a' || kOperations[i].first > 'v') {
            return false;
        }
        for (std::size_t j = i + 1; j < kOperations.size(); ++j) {
            if (kOperations[i].first == kOperations[j].first) {
                return false;
            }
        }
    }
    return true;
}
static_assert(registered_codes_are_sound(), "an operation code outside a..v, or registered twice");

constexpr std::string_view kUnknownOption = "ERROR: Unknown analysis option! ";

}  // namespace

OperationFn find_operation(char code) {
    // Codes outside 'a'..'v' are never defined, whatever the table says.
    if (code < 'a' || code > 'v') {
        return nullptr;
    }
    for (const auto& [entry_code, fn] : kOperations) {
        if (entry_code == code) {
            return fn;
        }
    }
    return nullptr;
}

void fm_analysis_core(Workspace& work, const ParamStruct& params, EngineResult& result, char code,
                      const EngineInput& input) {
    reset_result_block(result);
    for (auto& array : work.scratch) {
        array.fill(0.0);
    }

    if (const OperationFn operation = find_operation(code)) {
        OperationContext ctx{params, result, input, work};
        operation(ctx);
    } else {
        set_message(result, kUnknownOption);
    }
}

}  // namespace fmana
