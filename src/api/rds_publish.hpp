// SPDX-License-Identifier: Apache-2.0
// The results of the RDS operation into the caller's record: the RDS
// baseband, the whole RDS result area, and the texts and bit-error rate
// assembled from it.
#pragma once

#include "engine/storage.hpp"

#include <fmana/fmana.h>

namespace fmana {

/// Publishes what operation 'b' left in storage.result; ref (may be null)
/// gives the reference text of the bit-error rate.
void publish_rds(Storage& storage, FmAnaRes& res, const RdsRefStringStruct* ref);

}  // namespace fmana
