// SPDX-License-Identifier: Apache-2.0
// Writers of the typed stage results into the RDS result area: each stage's
// fields, formatted as the record holds them (hexadecimal PI digits,
// programme-type names, zone names, 0/1 bits as doubles).
#pragma once

#include "rds/chain/block_sync.hpp"
#include "rds/chain/front_end.hpp"
#include "rds/chain/group_decode.hpp"
#include "rds/chain/rds_area.hpp"

#include <cstdint>
#include <span>

namespace fmana {

/// Front end: the carrier offset used for mixing.
void write_front_end(const FrontEndResult& front_end, RdsArea& area);

/// Bit detection: K, the bits and the normalised soft values (at most 2080),
/// and the soft symbols' quality figure.
void write_bits(std::span<const std::uint8_t> bits, std::span<const double> soft, double soft_error_power_db,
                RdsArea& area);

/// Block synchronisation: blocks, statuses, types, information bits,
/// counters and the E indicator. A stream too short (or not bits) writes
/// nothing; a failed synchronisation writes NB = 0, groups 0, first A and
/// first bit -1.
void write_block_sync(const BlockSyncResult& sync, RdsArea& area);

/// Group decoding: group counts, the per-group tables (at most 20 rows),
/// call-letter count, country zone and the E-message tables.
void write_groups(const DecodedGroups& groups, RdsArea& area);

}  // namespace fmana
