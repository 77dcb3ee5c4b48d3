// SPDX-License-Identifier: Apache-2.0
#include "rds/code/rds_code.hpp"

#include <array>

namespace fmana {
namespace {

// Parity-check matrix H of IEC 62106, annex B.1: one 10-bit row per
// transmitted bit, first transmitted bit first. Rows 1..10 are the identity.
constexpr std::array<std::uint16_t, kRdsBlockBits> kParityCheck = {
    0x200, 0x100, 0x080, 0x040, 0x020, 0x010, 0x008, 0x004, 0x002, 0x001,  //
    0x2DC, 0x16E, 0x0B7, 0x287, 0x39F, 0x313, 0x355, 0x376, 0x1BB, 0x201,  //
    0x3DC, 0x1EE, 0x0F7, 0x2A7, 0x38F, 0x31B};

// g(x) = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1 without its x^10 term: what
// a shift of the syndrome register feeds back (IEC 62106, 2.1.2).
constexpr std::uint16_t kFeedback = 0x1B9;
// Input premultiplier x^325 mod g(x) = x^9 + x^8 + x^4 + x^3 + x + 1: it makes
// the register hold the syndrome of a burst aligned with the block's start.
constexpr std::uint16_t kPremultiplier = 0x31B;
constexpr std::uint16_t kRegisterMask = 0x3FF;
constexpr std::uint16_t kLowFive = 0x1F;  // r4..r0: empty when a burst of <= 5 bits is trapped in r9..r5
constexpr int kTrapShifts = 16;

std::uint16_t shift(std::uint16_t reg) noexcept {
    const bool feedback = (reg & 0x200U) != 0;
    const auto shifted = static_cast<std::uint16_t>((reg << 1U) & kRegisterMask);
    return feedback ? static_cast<std::uint16_t>(shifted ^ kFeedback) : shifted;
}

}  // namespace

std::uint16_t rds_offset_word(BlockType type) noexcept {
    // Offset words d9..d0 (IEC 62106, annex A; E: NRSC-4, 6.1).
    switch (type) {
        case BlockType::A:
            return 0x0FC;
        case BlockType::B:
            return 0x198;
        case BlockType::C:
            return 0x168;
        case BlockType::Cprime:
            return 0x350;
        case BlockType::D:
            return 0x1B4;
        case BlockType::E:
        case BlockType::none:
            break;
    }
    return 0x000;
}

std::uint16_t rds_offset_syndrome(BlockType type) noexcept {
    // The offset words times H (IEC 62106, annex B.1); E's word is zero.
    switch (type) {
        case BlockType::A:
            return 0x3D8;
        case BlockType::B:
            return 0x3D4;
        case BlockType::C:
            return 0x25C;
        case BlockType::Cprime:
            return 0x3CC;
        case BlockType::D:
            return 0x258;
        case BlockType::E:
        case BlockType::none:
            break;
    }
    return 0x000;
}

std::uint16_t rds_syndrome(std::uint32_t block) noexcept {
    // H is linear: the syndrome is the XOR of the syndromes of the block's
    // four bytes, each looked up in a table built from H once.
    struct Tables {
        std::array<std::array<std::uint16_t, 256>, 4> byte{};
        constexpr Tables() {
            for (std::size_t b = 0; b < 4; ++b) {
                for (std::size_t v = 0; v < 256; ++v) {
                    std::uint16_t syndrome = 0;
                    for (std::size_t bit = 0; bit < 8; ++bit) {
                        const std::size_t from_last = 8 * b + bit;  // bit position counted from the last bit
                        if (((v >> bit) & 1U) != 0 && from_last < kRdsBlockBits) {
                            syndrome ^= kParityCheck[kRdsBlockBits - 1 - from_last];
                        }
                    }
                    byte[b][v] = syndrome;
                }
            }
        }
    };
    static constexpr Tables kTables;
    return static_cast<std::uint16_t>(kTables.byte[0][block & 0xFFU] ^ kTables.byte[1][(block >> 8U) & 0xFFU] ^
                                      kTables.byte[2][(block >> 16U) & 0xFFU] ^ kTables.byte[3][(block >> 24U) & 0x3U]);
}

std::uint32_t rds_block_from_bits(std::span<const std::uint8_t, kRdsBlockBits> bits) noexcept {
    std::uint32_t block = 0;
    for (const std::uint8_t bit : bits) {
        block = (block << 1U) | (bit & 1U);
    }
    return block;
}

BurstCorrection rds_correct_burst(std::uint32_t block) noexcept {
    BurstCorrection out;
    out.info = static_cast<std::uint16_t>((block >> kRdsCheckBits) & 0xFFFFU);
    std::uint16_t reg = 0;
    for (std::size_t i = 0; i < kRdsBlockBits; ++i) {
        const bool bit = ((block >> (kRdsBlockBits - 1 - i)) & 1U) != 0;
        reg = shift(reg);
        if (bit) {
            reg ^= kPremultiplier;
        }
    }
    if (reg == 0) {
        out.status = BlockStatus::clean;
        return out;
    }
    int k = 0;
    while ((reg & kLowFive) != 0) {
        if (k == kTrapShifts) {
            return out;  // no burst of up to 5 bits: uncorrectable, bits as received
        }
        reg = shift(reg);
        ++k;
    }
    // The burst starts at bit k+1 (from 1); r9..r5 hold its pattern.
    for (int j = 0; j < 5; ++j) {
        const int position = k + 1 + j;
        if (position <= static_cast<int>(kRdsInfoBits) && ((reg >> (9 - j)) & 1U) != 0) {
            out.info ^= static_cast<std::uint16_t>(1U << (kRdsInfoBits - static_cast<std::size_t>(position)));
        }
    }
    out.status = BlockStatus::corrected;
    return out;
}

}  // namespace fmana
