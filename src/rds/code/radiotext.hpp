// SPDX-License-Identifier: Apache-2.0
// RadioText assembled by segment address: the type is public
// (fmana/rds_station.hpp), its assembly (radiotext.cpp) the decoder's.
#pragma once

#include <fmana/rds_station.hpp>

namespace fmana {

using RadioText = rds::RadioText;

}  // namespace fmana
