// SPDX-License-Identifier: Apache-2.0
// Offset scan and acquisition of the block grid.
#include "rds/chain/block_sync.hpp"
#include "rds/code/rds_code.hpp"

#include <algorithm>
#include <array>

namespace fmana {
namespace {

constexpr unsigned bit(BlockType type) noexcept {
    return 1U << static_cast<unsigned>(type);
}

// Types that may be found 1, 2 or 3 blocks after a block of the given type
// when acquiring: the group order A B C(C') D of IEC 62106 (2.1, annex C)
// and the RBDS E blocks that may replace whole groups (NRSC-4, 6.1).
constexpr std::array<std::array<unsigned, 3>, 7> kAcceptable = {{
    {0, 0, 0},                                                                                               // none
    {bit(BlockType::B), bit(BlockType::C) | bit(BlockType::Cprime), bit(BlockType::D)},                      // A
    {bit(BlockType::C) | bit(BlockType::Cprime), bit(BlockType::D), bit(BlockType::A) | bit(BlockType::E)},  // B
    {bit(BlockType::D), bit(BlockType::A) | bit(BlockType::E), bit(BlockType::B) | bit(BlockType::E)},       // C
    {bit(BlockType::D), bit(BlockType::A) | bit(BlockType::E), bit(BlockType::B) | bit(BlockType::E)},       // C'
    {bit(BlockType::A) | bit(BlockType::E), bit(BlockType::B) | bit(BlockType::E),
     bit(BlockType::C) | bit(BlockType::Cprime) | bit(BlockType::E)},  // D
    {bit(BlockType::A) | bit(BlockType::E), bit(BlockType::A) | bit(BlockType::B) | bit(BlockType::E),
     bit(BlockType::A) | bit(BlockType::B) | bit(BlockType::C) | bit(BlockType::Cprime) | bit(BlockType::E)},  // E
}};

constexpr std::size_t kLongestPair = 3 * kRdsBlockBits;  // partners are looked for up to 78 bits on
constexpr std::size_t kPhaseStarts = 20;                 // E acquisitions: block phases compared
// Recognised offsets that must agree with an acquired pair, when the stream
// has room for them: random bits hold a chance offset about every 170
// positions, so a chance pair at block distance turns up in about one noise
// stream of 2080 bits in ten, but a chance pair with two more agreeing
// offsets on its grid in about one in a thousand.
constexpr std::size_t kConfirmations = 2;

// Further recognised offsets on the grid of the pair (first, partner) that
// agree with the group order it implies (E blocks, which have no place in
// an RDS group, agree anywhere).
std::size_t confirmations(std::span<const BlockType> types, std::size_t first, std::size_t partner) {
    const auto placed = [](BlockType type) { return group_place(type) < kRdsGroupBlocks; };
    const std::size_t reference = placed(types[first]) ? first : partner;
    const auto place = static_cast<long>(group_place(types[reference]));
    const auto blocks = static_cast<long>(kRdsGroupBlocks);
    std::size_t count = 0;
    for (std::size_t p = first % kRdsBlockBits; p < types.size(); p += kRdsBlockBits) {
        if (p == first || p == partner || types[p] == BlockType::none) {
            continue;
        }
        const auto steps = static_cast<long>(p / kRdsBlockBits) - static_cast<long>(reference / kRdsBlockBits);
        if (!placed(types[p]) || !placed(types[reference]) ||
            ((place + steps) % blocks + blocks) % blocks == static_cast<long>(group_place(types[p]))) {
            ++count;
        }
    }
    return count;
}

bool acceptable(BlockType first, BlockType second, std::size_t distance) {
    if (distance == 0 || distance % kRdsBlockBits != 0 || distance > kLongestPair) {
        return false;
    }
    return (kAcceptable[static_cast<std::size_t>(first)][distance / kRdsBlockBits - 1] & bit(second)) != 0;
}

// The block sent before one of the given type, as the grid is walked back:
// before D comes C or C' (walked as C), before C' and C comes B.
BlockType previous_type(BlockType type) {
    switch (type) {
        case BlockType::A:
            return BlockType::D;
        case BlockType::B:
            return BlockType::A;
        case BlockType::C:
        case BlockType::Cprime:
            return BlockType::B;
        case BlockType::D:
            return BlockType::C;
        case BlockType::E:
        case BlockType::none:
            break;
    }
    return BlockType::none;
}

// For an E acquisition: of the block phases start .. start+19, the one whose
// grid holds the most recognised offsets (the earliest on a tie).
std::size_t confirm_e_phase(std::span<const BlockType> types, std::size_t start) {
    std::size_t best = start;
    std::size_t best_count = 0;
    for (std::size_t phase = start; phase < start + kPhaseStarts && phase < types.size(); ++phase) {
        if (types[phase] == BlockType::none) {
            continue;
        }
        std::size_t count = 0;
        for (std::size_t p = phase; p < types.size(); p += kRdsBlockBits) {
            count += types[p] != BlockType::none ? 1 : 0;
        }
        if (count > best_count) {
            best_count = count;
            best = phase;
        }
    }
    return best;
}

}  // namespace

void rds_scan_offsets(std::span<const std::uint8_t> bits, bool search_e, std::span<BlockType> types) {
    constexpr std::array<BlockType, 6> kOrder = {BlockType::A,      BlockType::B, BlockType::C,
                                                 BlockType::Cprime, BlockType::D, BlockType::E};
    const std::size_t searched = search_e ? kOrder.size() : kOrder.size() - 1;
    std::fill(types.begin(), types.end(), BlockType::none);
    if (bits.size() < kRdsBlockBits) {
        return;
    }
    const std::size_t positions = std::min(types.size(), bits.size() - kRdsBlockBits + 1);
    // The 26-bit word at each position, rolled on by one bit at a time.
    std::uint32_t block = rds_block_from_bits(bits.first<kRdsBlockBits>());
    for (std::size_t p = 0; p < positions; ++p) {
        if (p > 0) {
            block = ((block << 1U) | bits[p + kRdsBlockBits - 1]) & 0x3FFFFFFU;
        }
        if (block == 0) {
            continue;  // an all-zero word has E's syndrome: it says nothing
        }
        const std::uint16_t syndrome = rds_syndrome(block);
        for (std::size_t t = 0; t < searched; ++t) {
            if (syndrome == rds_offset_syndrome(kOrder[t])) {
                types[p] = kOrder[t];
                break;
            }
        }
    }
}

SyncStart rds_acquire(std::span<const BlockType> types, std::size_t bit_count) {
    SyncStart start;
    if (bit_count < kRdsBlockBits) {
        return start;
    }
    const std::size_t positions = std::min(types.size(), bit_count - kRdsBlockBits + 1);
    std::array<std::size_t, kRdsMaxBits> detected{};
    std::size_t count = 0;
    for (std::size_t p = 0; p < positions && count < detected.size(); ++p) {
        if (types[p] != BlockType::none) {
            detected[count++] = p;
        }
    }
    // Pairs (first, partner) of detected positions, advanced until the
    // partner lies a whole number of blocks (1 to 3) after the first and
    // its offset may follow there.
    std::size_t first = 0;
    std::size_t partner = 1;
    if (count >= 3 && detected[1] - detected[0] < kRdsBlockBits && detected[2] - detected[1] < kRdsBlockBits &&
        detected[2] - detected[0] == kRdsBlockBits) {
        partner = 2;  // the middle one is a chance match inside a block
    }
    const std::size_t grid_blocks = bit_count / kRdsBlockBits;
    const std::size_t needed = grid_blocks > 2 ? std::min(kConfirmations, grid_blocks - 2) : 0;
    bool found = false;
    while (partner < count) {
        const std::size_t distance = detected[partner] - detected[first];
        if (acceptable(types[detected[first]], types[detected[partner]], distance) &&
            confirmations(types.first(positions), detected[first], detected[partner]) >= needed) {
            found = true;
            break;
        }
        if (distance % kRdsBlockBits != 0 && partner + 1 < count &&
            detected[partner + 1] - detected[first] <= kLongestPair) {
            ++partner;  // a chance match: look for another partner of the same first
        } else {
            ++first;
            partner = first + 1;
        }
    }
    if (!found) {
        return start;
    }
    std::size_t position = detected[first];
    if (types[position] == BlockType::E && bit_count > kLongestPair) {
        position = confirm_e_phase(types.first(positions), position);
    }
    BlockType type = types[position];
    if (type != BlockType::E) {
        while (position >= kRdsBlockBits) {
            position -= kRdsBlockBits;
            type = previous_type(type);
        }
    }
    start.found = true;
    start.position = position;
    start.type = type;
    return start;
}

}  // namespace fmana
