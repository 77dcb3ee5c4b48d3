// SPDX-License-Identifier: Apache-2.0
// Numbers as text: the public helpers (fmana/number_text.hpp), under the
// name the subsystems include.
#pragma once

#include <fmana/number_text.hpp>
