// SPDX-License-Identifier: Apache-2.0
// Fixed buffers of the RDS chain, one set per engine: the baseband, the
// bits and soft values, and the typed result area the stages write before
// it is stored into the engine's result block.
#pragma once

#include "common/sizes.hpp"
#include "rds/chain/rds_area.hpp"
#include "rds/code/rds_types.hpp"

#include <array>
#include <cstdint>

namespace fmana {

struct RdsWork {
    std::array<double, kHalfArray> baseband{};    // 65536 samples at 127875 Hz give 5461
    std::array<double, kHalfArray> quadrature{};  // the front end's quadrature branch
    std::array<std::uint8_t, kRdsMaxBits> bits{};
    std::array<double, kRdsMaxBits> soft{};
    RdsArea area{};
};

struct Workspace;

/// The RDS subsystem's area of an engine's workspace.
[[nodiscard]] RdsWork& rds_work(Workspace& work);

}  // namespace fmana
