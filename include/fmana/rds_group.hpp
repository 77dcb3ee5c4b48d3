// SPDX-License-Identifier: Apache-2.0
// fmana::rds — one received RDS group.
//
// Provided by the fmana_core static library (link fmana::core from the
// installed package; it is not part of libfmana.so, whose interface is the C
// API of fmana.h, and a program links one or the other).
//
// A group is its four information words, each with whether it was received
// (clean or corrected) or lost, in the order A B C D (IEC 62106, 2.1): what
// the whole-recording decoder (fmana/rds_decoder.hpp) hands on, what a hex
// group log holds and all the station decoder (fmana/rds_station.hpp) takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fmana::rds {

struct RawGroup {
    std::array<std::uint16_t, 4> info{};  ///< blocks A, B, C (or C'), D; 0 where lost
    std::array<bool, 4> received{};       ///< false: the block was lost (uncorrectable)
    std::array<bool, 4> corrected{};      ///< the block needed error correction
    double time_s = 0.0;                  ///< start of block A in the multiplex, s (0 for a log)

    [[nodiscard]] bool has(std::size_t block) const { return block < 4 && received[block]; }
};

/// Parses one line of a hex group log: four words of four hexadecimal digits
/// ("4001 0D49 4001 5241") or "----" for a lost block, optionally followed by
/// anything after a blank ("@2019/05/04 19:47:04.84"). Blank lines, comment
/// lines ('#') and header lines ('<...>') give nothing, as does anything else
/// that is not a group.
[[nodiscard]] std::optional<RawGroup> parse_hex_group(std::string_view line);

}  // namespace fmana::rds
