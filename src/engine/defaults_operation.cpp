// SPDX-License-Identifier: Apache-2.0
// Operation 'p': completes the parameter echo to the full default record.
#include "engine/core.hpp"
#include "engine/defaults.hpp"

namespace fmana {

void defaults_operation(OperationContext& ctx) {
    complete_default_params(ctx.result);
}

}  // namespace fmana
