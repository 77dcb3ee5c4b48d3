// SPDX-License-Identifier: Apache-2.0
// Traffic messages of group 8A in the ALERT-C protocol (ISO 14819-1, 7.3):
// single-group messages whole, multi-group messages assembled from their
// first group and the free-format bits of the groups that follow.
#pragma once

#include <fmana/rds_station.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

/// Width in bits of the value of a free-format label 0..15 (ISO 14819-1,
/// table 5): 0 duration 3, 1 control code 3, 2 length of route 5, 3 speed
/// limit 5, 4 quantifier 5, 5 quantifier 8, 6 supplementary information 8,
/// 7 start time 8, 8 stop time 8, 9 additional event 11, 10 diversion 16,
/// 11 destination 16, 12 reserved 16, 13 cross linkage 16, 14 separator 0,
/// 15 reserved 0.
[[nodiscard]] unsigned rds_tmc_label_bits(unsigned label) noexcept;

/// The free-format fields of a message's later groups, 28 bits a group in
/// order: label, value, label, ...; the reading stops at padding (the bits
/// left are all zero), at label 15 or where a value would run past the end.
/// Returns the fields read (at most out.size()).
std::size_t rds_tmc_fields(std::span<const std::uint32_t> group_bits, std::span<rds::TmcField> out) noexcept;

/// The messages of one station's 8A groups.
class TmcDecoder {
public:
    /// Decodes one 8A group (blocks B, C and D).
    rds::TmcReport decode(std::uint16_t b, std::uint16_t c, std::uint16_t d);
    void reset() noexcept { *this = TmcDecoder{}; }

private:
    static constexpr std::size_t kMaxLaterGroups = 4;  // a message takes at most five groups
    bool open_ = false;                                // a first group waits for its later groups
    rds::TmcReport first_;
    std::array<std::uint32_t, kMaxLaterGroups> bits_{};
    std::size_t later_ = 0;
    unsigned last_sequence_ = 0;
};

}  // namespace fmana
