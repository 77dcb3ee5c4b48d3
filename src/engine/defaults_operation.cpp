// SPDX-License-Identifier: Apache-2.0
// Operation 'p': completes the parameter echo to the full default record.
#include "engine/core.hpp"
#include "engine/defaults.hpp"

namespace fmana {

void defaults_operation(OperationContext& ctx) {
    write_default_params(ctx.result.params, DefaultNames::with);
    ctx.result.status = 1.0;
}

}  // namespace fmana
