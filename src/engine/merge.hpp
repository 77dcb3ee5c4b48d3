// SPDX-License-Identifier: Apache-2.0
// Takes the caller-settable fields of a caller's parameter record into the
// working record, each only when its own condition holds.
#pragma once

#include <fmana/fmana.h>

namespace fmana {

// A NaN never satisfies a condition, so it is never taken. Returns 0.
int merge_params(ParamStruct& working, const ParamStruct& caller);

}  // namespace fmana
