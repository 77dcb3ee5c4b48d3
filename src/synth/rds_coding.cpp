// SPDX-License-Identifier: Apache-2.0
// RDS block coding (IEC 62106 / NRSC-4): the shortened cyclic (26,16) code,
// offset words, the bit stream of groups and differential coding.
#include "check.hpp"

#include <fmana/synth.hpp>

namespace fmana::synth {
namespace {

// g(x) = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1 (IEC 62106, block coding).
constexpr std::uint32_t kGenerator = 0x5B9;
constexpr int kCheckBits = 10;
constexpr int kBlockBits = 26;

// Remainder of the polynomial whose coefficients are the bits of word
// (bits 0..25, bit 25 the highest power) divided by g(x).
std::uint16_t remainder_26(std::uint32_t word) noexcept {
    for (int bit = kBlockBits - 1; bit >= kCheckBits; --bit) {
        if ((word >> bit) & 1U) {
            word ^= kGenerator << (bit - kCheckBits);
        }
    }
    return static_cast<std::uint16_t>(word & 0x3FFU);
}

}  // namespace

std::uint16_t rds_offset_word(RdsOffset offset) noexcept {
    // Offset words d9..d0 of IEC 62106 (A, B, C, C', D) and NRSC-4 (E).
    switch (offset) {
        case RdsOffset::A:
            return 0x0FC;
        case RdsOffset::B:
            return 0x198;
        case RdsOffset::C:
            return 0x168;
        case RdsOffset::Cprime:
            return 0x350;
        case RdsOffset::D:
            return 0x1B4;
        case RdsOffset::E:
            return 0x000;
    }
    return 0;
}

std::string_view rds_offset_name(RdsOffset offset) noexcept {
    switch (offset) {
        case RdsOffset::A:
            return "A";
        case RdsOffset::B:
            return "B";
        case RdsOffset::C:
            return "C";
        case RdsOffset::Cprime:
            return "C'";
        case RdsOffset::D:
            return "D";
        case RdsOffset::E:
            return "E";
    }
    return "?";
}

std::uint16_t rds_check_bits(std::uint16_t info) noexcept {
    return remainder_26(static_cast<std::uint32_t>(info) << kCheckBits);
}

std::uint32_t rds_block_word(std::uint16_t info, RdsOffset offset) noexcept {
    const std::uint32_t check = rds_check_bits(info) ^ rds_offset_word(offset);
    return (static_cast<std::uint32_t>(info) << kCheckBits) | check;
}

std::uint16_t rds_syndrome(std::uint32_t block26) noexcept {
    return remainder_26(block26 & 0x3FFFFFFU);
}

std::vector<std::uint8_t> rds_group_bits(std::span<const RdsGroup> groups) {
    std::vector<std::uint8_t> bits;
    bits.reserve(groups.size() * 4 * kBlockBits);
    for (const RdsGroup& group : groups) {
        for (std::size_t b = 0; b < 4; ++b) {
            const std::uint32_t word = rds_block_word(group.blocks[b], group.offsets[b]);
            for (int bit = kBlockBits - 1; bit >= 0; --bit) {
                bits.push_back(static_cast<std::uint8_t>((word >> bit) & 1U));
            }
        }
    }
    return bits;
}

void rds_flip_bits(std::vector<std::uint8_t>& bits, std::span<const std::size_t> positions) {
    for (std::size_t position : positions) {
        detail::require(position < bits.size(), "RDS bit error position " + std::to_string(position) + " is past the " +
                                                    std::to_string(bits.size()) + " transmitted bits");
    }
    for (std::size_t position : positions) {
        bits[position] ^= 1U;
    }
}

std::vector<std::uint8_t> rds_differential_encode(std::span<const std::uint8_t> bits) {
    std::vector<std::uint8_t> coded(bits.size());
    std::uint8_t previous = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        previous = static_cast<std::uint8_t>((bits[i] & 1U) ^ previous);
        coded[i] = previous;
    }
    return coded;
}

}  // namespace fmana::synth
