// SPDX-License-Identifier: Apache-2.0
// RadioText Plus (RT+), the open data application with AID 0x4BD7 (IEC
// 62106-2 ODA registry; RT+ standard, 3.1): group 3A registers the
// group type that carries it, and each such group tags up to two pieces of
// the current RadioText by content type, start and length.
#pragma once

#include <fmana/rds_station.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fmana {

inline constexpr std::uint16_t kRtPlusAid = rds::kRtPlusAid;

using RtPlusTag = rds::RtPlusTag;

struct RtPlusGroup {
    bool item_toggle = false;
    bool item_running = false;
    std::array<RtPlusTag, 2> tags{};
};

/// The RT+ fields of an ODA group from its blocks B, C and D: toggle and
/// running bits and content type 1 (high bits) in B's five low bits, then
/// type 1 (low bits), start 1, length 1 (6 bits each), type 2 (6 bits),
/// start 2 (6 bits) and length 2 (5 bits).
[[nodiscard]] RtPlusGroup rds_rt_plus(std::uint16_t block_b, std::uint16_t block_c, std::uint16_t block_d) noexcept;

/// Name of a content type ("item.title"); empty past the table.
[[nodiscard]] std::string_view rds_rt_plus_type_name(unsigned content_type) noexcept;

}  // namespace fmana
