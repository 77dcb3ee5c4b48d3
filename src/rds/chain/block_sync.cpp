// SPDX-License-Identifier: Apache-2.0
// Decoding of the blocks on the acquired grid. The grid stays where it was
// acquired (a flywheel): a lost or inserted bit shows as a run of corrected
// and uncorrectable blocks, never as a silent shift.
#include "rds/chain/block_sync.hpp"
#include "rds/chain/rds_messages.hpp"
#include "rds/code/rds_code.hpp"

#include <algorithm>
#include <bit>

namespace fmana {
namespace {

// Successors in the block sequence (IEC 62106, 2.1; E: NRSC-4, 6.1).
bool may_follow(BlockType previous, BlockType type) {
    switch (previous) {
        case BlockType::A:
            return type == BlockType::B;
        case BlockType::B:
            return type == BlockType::C || type == BlockType::Cprime;
        case BlockType::C:
        case BlockType::Cprime:
            return type == BlockType::D;
        case BlockType::D:
        case BlockType::E:
            return type == BlockType::A || type == BlockType::E;
        case BlockType::none:
            break;
    }
    return false;
}

// The block assumed when nothing better is known.
BlockType first_successor(BlockType previous) {
    switch (previous) {
        case BlockType::A:
            return BlockType::B;
        case BlockType::B:
            return BlockType::C;
        case BlockType::C:
        case BlockType::Cprime:
            return BlockType::D;
        case BlockType::D:
            return BlockType::A;
        case BlockType::E:
            return BlockType::E;
        case BlockType::none:
            break;
    }
    return BlockType::none;
}

// Type of a block whose offset was not recognised, from the block before it
// and the offset recognised after it; none when the pair says nothing.
BlockType inferred_type(BlockType previous, BlockType next) {
    struct Rule {
        BlockType previous, next, type;
    };
    constexpr std::array<Rule, 12> kRules = {{
        {BlockType::A, BlockType::C, BlockType::B},
        {BlockType::A, BlockType::Cprime, BlockType::B},
        {BlockType::B, BlockType::D, BlockType::C},
        {BlockType::C, BlockType::A, BlockType::D},
        {BlockType::Cprime, BlockType::A, BlockType::D},
        {BlockType::D, BlockType::B, BlockType::A},
        {BlockType::C, BlockType::E, BlockType::D},
        {BlockType::Cprime, BlockType::E, BlockType::D},
        {BlockType::D, BlockType::E, BlockType::E},
        {BlockType::E, BlockType::A, BlockType::E},
        {BlockType::E, BlockType::B, BlockType::A},
        {BlockType::E, BlockType::E, BlockType::E},
    }};
    for (const Rule& rule : kRules) {
        if (rule.previous == previous && rule.next == next) {
            return rule.type;
        }
    }
    return BlockType::none;
}

BurstCorrection correct_as(std::uint32_t block, BlockType type) {
    return rds_correct_burst(block ^ rds_offset_word(type));
}

constexpr int kCprimeMatchBits = 3;  // a C' repeats block A's PI: fewer differing bits than this

BlockSyncResult failure(SyncOutcome outcome, std::string_view message) {
    BlockSyncResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

}  // namespace

BlockSyncResult rds_block_sync(std::span<const std::uint8_t> bits, bool search_e) {
    if (bits.size() > kRdsMaxBits || std::any_of(bits.begin(), bits.end(), [](std::uint8_t b) { return b > 1; })) {
        return failure(SyncOutcome::not_bits, rds_message::kNotBits);
    }
    if (bits.size() < kRdsBlockBits) {
        return failure(SyncOutcome::too_short, rds_message::kSyncTooShort);
    }
    std::array<BlockType, kRdsMaxBits> scanned{};
    const auto types = std::span<BlockType>(scanned).first(bits.size() - kRdsBlockBits + 1);
    rds_scan_offsets(bits, search_e, types);
    const SyncStart start = rds_acquire(types, bits.size());
    if (!start.found) {
        return failure(SyncOutcome::no_sync, rds_message::kNoSync);
    }

    BlockSyncResult result;
    result.outcome = SyncOutcome::synchronised;
    result.first_bit = start.position + 1;
    result.block_count = std::min(kRdsMaxBlocks, (bits.size() - start.position) / kRdsBlockBits);
    const auto detected_at = [&](std::size_t b) {
        const std::size_t p = start.position + b * kRdsBlockBits;
        return p < types.size() ? types[p] : BlockType::none;
    };

    BlockType previous = BlockType::none;
    BlockStatus previous_status = BlockStatus::clean;
    for (std::size_t b = 0; b < result.block_count; ++b) {
        const std::uint32_t block =
            rds_block_from_bits(bits.subspan(start.position + b * kRdsBlockBits).first<kRdsBlockBits>());
        const BlockType detected = detected_at(b);
        BlockType type = BlockType::none;
        if (b == 0) {
            // The grid's own type; a block walked back to as C may be a C'.
            type = start.type == BlockType::C && detected == BlockType::Cprime ? BlockType::Cprime : start.type;
        } else if (may_follow(previous, detected)) {
            type = detected;
        } else if (previous == BlockType::E && previous_status == BlockStatus::clean) {
            type = BlockType::E;  // only A or E follows E; an unrecognised block stays in the E run
        } else if (detected == BlockType::none) {
            type = inferred_type(previous, detected_at(b + 1));
            if (type == BlockType::none) {
                type = first_successor(previous);
            }
        } else {
            type = first_successor(previous);
        }
        if (type == BlockType::none) {
            // Only reachable when the grid itself had no type.
            BlockSyncResult failed = failure(SyncOutcome::undecidable, rds_message::kSyncError);
            return failed;
        }

        RdsBlock& out = result.blocks[b];
        if (detected == type) {
            out = {static_cast<std::uint16_t>(block >> kRdsCheckBits), type, BlockStatus::clean};
        } else {
            if (type == BlockType::C && previous == BlockType::B &&
                result.blocks[b - 1].status != BlockStatus::uncorrectable &&
                rds_field<5, 1>(result.blocks[b - 1].info) == 1) {
                type = BlockType::Cprime;  // block B says version B: its third block is C'
            }
            BurstCorrection fixed = correct_as(block, type);
            if (type == BlockType::C && previous == BlockType::B && fixed.status == BlockStatus::uncorrectable &&
                b >= 2 && result.blocks[b - 2].type == BlockType::A) {
                // Version B groups carry the PI again in C': accept C' when
                // its correction gives (nearly) block A's PI.
                const BurstCorrection as_cprime = correct_as(block, BlockType::Cprime);
                const int differing = std::popcount(static_cast<unsigned>(as_cprime.info ^ result.blocks[b - 2].info));
                if (differing < kCprimeMatchBits) {
                    fixed = as_cprime;
                    type = BlockType::Cprime;
                }
            }
            out = {fixed.info, type, fixed.status};
        }
        if (out.status == BlockStatus::uncorrectable) {
            ++result.uncorrectable;
        }
        if (type == BlockType::E) {
            ++result.e_blocks;
        }
        if (type == BlockType::A && result.first_a == 0) {
            result.first_a = b + 1;
        }
        previous = type;
        previous_status = out.status;
    }
    result.e_indicator = result.e_blocks == 0 ? -1 : (result.e_blocks == result.block_count ? 1 : 0);
    return result;
}

}  // namespace fmana
