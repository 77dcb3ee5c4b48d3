// SPDX-License-Identifier: Apache-2.0
// The RDS receive chain in its fixed order: front end, bit detection, soft
// symbol quality, block synchronisation and, when blocks were decoded, group
// decoding. Each stage's typed result is kept; the chain stops at the first
// stage that fails, with that stage's message.
#pragma once

#include "rds/chain/bit_detect.hpp"
#include "rds/chain/block_sync.hpp"
#include "rds/chain/front_end.hpp"
#include "rds/chain/group_decode.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace fmana {

struct RdsReceiveSettings {
    FrontEndSettings front_end;
    bool search_e = true;                    ///< also look for the RBDS offset E
    std::array<char, 2> e_header{'B', '5'};  ///< characters that open an RBDS E message
};

/// Buffers the chain writes: the baseband and the front end's quadrature
/// scratch (rds_baseband_count() values each) and up to 2080 bits with their
/// soft values.
struct RdsReceiveBuffers {
    std::span<double> baseband;
    std::span<double> quadrature;
    std::span<std::uint8_t> bits;
    std::span<double> soft;
};

enum class RdsStage : std::uint8_t { front_end, bit_detection, block_sync, done };

struct RdsReceiveResult {
    RdsStage failed_at = RdsStage::done;  ///< done: every stage ran
    std::string_view message;             ///< the failing stage's message
    FrontEndResult front_end;
    BitDetectResult detection;
    double soft_error_power_db = 0.0;
    BlockSyncResult sync;
    bool groups_decoded = false;
    DecodedGroups groups;
};

/// The whole chain from the multiplex signal.
[[nodiscard]] RdsReceiveResult rds_receive(const SplitSignal& multiplex, const RdsReceiveSettings& settings,
                                           const RdsReceiveBuffers& buffers);

/// Synchronisation and decoding of a ready bit stream (each 0 or 1).
[[nodiscard]] RdsReceiveResult rds_receive_bits(std::span<const std::uint8_t> bits, const RdsReceiveSettings& settings);

}  // namespace fmana
