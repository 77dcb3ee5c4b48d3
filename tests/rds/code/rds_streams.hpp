// SPDX-License-Identifier: Apache-2.0
// Bit streams for the RDS tests, built with the signal generator's encoder
// (its own polynomial coding, independent of the receiver's tables).
#pragma once

#include "rds/code/rds_types.hpp"

#include <fmana/synth.hpp>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace fmana::test {

using synth::RdsOffset;

/// One block as the generator codes it: 26 bits, first transmitted first.
inline std::vector<std::uint8_t> block_bits(std::uint16_t info, RdsOffset offset) {
    synth::RdsGroup group;
    group.blocks = {info, 0, 0, 0};
    group.offsets = {offset, RdsOffset::A, RdsOffset::A, RdsOffset::A};
    std::vector<std::uint8_t> bits = synth::rds_group_bits(std::span<const synth::RdsGroup>(&group, 1));
    bits.resize(kRdsBlockBits);
    return bits;
}

/// The bits of a sequence of (information, offset) blocks.
inline std::vector<std::uint8_t> stream(std::initializer_list<std::pair<std::uint16_t, RdsOffset>> blocks) {
    std::vector<std::uint8_t> bits;
    for (const auto& [info, offset] : blocks) {
        const auto one = block_bits(info, offset);
        bits.insert(bits.end(), one.begin(), one.end());
    }
    return bits;
}

/// Bits of whole groups.
inline std::vector<std::uint8_t> group_stream(const std::vector<synth::RdsGroup>& groups) {
    return synth::rds_group_bits(groups);
}

inline std::uint32_t word_of(const std::vector<std::uint8_t>& bits, std::size_t from = 0) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < kRdsBlockBits; ++i) {
        word = (word << 1U) | bits[from + i];
    }
    return word;
}

}  // namespace fmana::test
