// SPDX-License-Identifier: Apache-2.0
// Group 1A/1B (IEC 62106, 3.1.5.2): the programme item number in block D
// and, in 1A, the slow labelling codes in block C.
#pragma once

#include <fmana/rds_station.hpp>

#include <cstdint>

namespace fmana {

/// Block D of 1A/1B (also variant 14 of 14A): day bits 1..5, hour 6..10,
/// minute 11..16.
[[nodiscard]] rds::ProgrammeItem rds_programme_item(std::uint16_t block_d) noexcept;

/// Block C of 1A: linkage actuator bit 1, variant bits 2..4, data bits 5..16.
[[nodiscard]] rds::SlowLabelling rds_slow_labelling(std::uint16_t block_c) noexcept;

}  // namespace fmana
