// SPDX-License-Identifier: Apache-2.0
#include "rds/stream_sync.hpp"
#include "rds/rds_code.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace fmana {
namespace {

constexpr std::uint32_t kBlockMask = (1U << kRdsBlockBits) - 1U;
constexpr std::size_t kPlaces = kRdsGroupBlocks;
constexpr std::size_t kPlaceB = 1;
constexpr std::size_t kPlaceC = 2;
constexpr std::size_t kPlaceD = 3;
constexpr std::size_t kMaxPairBlocks = 3;  // partners up to three blocks before
// Offsets before this one that must agree with it: noise holds a chance
// offset about every 200 bits, so a chance pair on a grid turns up every few
// seconds of noise, but a chance triple about once a day.
constexpr std::size_t kPartners = 2;
constexpr std::size_t kFailuresBeforeTakeover = 2;

constexpr std::array<BlockType, 5> kOffsets = {BlockType::A, BlockType::B, BlockType::C, BlockType::Cprime,
                                               BlockType::D};

BlockType detected_type(std::uint32_t word) {
    if (word == 0) {
        return BlockType::none;  // an all-zero word carries no offset
    }
    const std::uint16_t syndrome = rds_syndrome(word);
    for (const BlockType type : kOffsets) {
        if (syndrome == rds_offset_syndrome(type)) {
            return type;
        }
    }
    return BlockType::none;
}

}  // namespace

RdsStreamSync::RdsStreamSync() {
    // Every burst of up to kMaxBurst bits within a block (first and last bit
    // in error) by its syndrome; the code gives each a syndrome of its own.
    for (std::uint32_t start = 0; start < kRdsBlockBits; ++start) {
        for (std::uint32_t pattern = 1; pattern < (1U << kMaxBurst); pattern += 2) {
            const std::uint64_t error = static_cast<std::uint64_t>(pattern) << start;
            if (error > kBlockMask) {
                continue;
            }
            const auto e = static_cast<std::uint32_t>(error);
            std::uint32_t& slot = burst_[rds_syndrome(e)];
            if (slot == 0 || std::popcount(e) < std::popcount(slot)) {
                slot = e;
            }
        }
    }
}

std::uint32_t RdsStreamSync::block_ending_at(std::uint64_t last) const {
    std::uint32_t word = 0;
    for (std::uint64_t k = last + 1 - kRdsBlockBits; k <= last; ++k) {
        word = (word << 1U) | bits_[k % kHistory].value;
    }
    return word;
}

bool RdsStreamSync::correctable(std::uint32_t pattern, std::uint64_t last) const {
    double spread = 0.0;
    for (std::uint64_t j = 0; j < kRdsBlockBits; ++j) {
        const Bit& bit = bits_[(last - j) % kHistory];
        if (((pattern >> j) & 1U) != 0 && bit.reliability > kMaxFlipReliability) {
            return false;
        }
        spread += bit.spread;
    }
    return spread / static_cast<double>(kRdsBlockBits) <= kMaxBlockSpread;
}

void RdsStreamSync::finish_group() {
    const bool any = group_.received[0] || group_.received[1] || group_.received[2] || group_.received[3];
    if (group_open_ && any && done_count_ < done_.size()) {
        done_[done_count_++] = group_;
    }
    group_ = RdsRawGroup{};
    group_open_ = false;
}

void RdsStreamSync::decode_block(std::uint64_t last, std::size_t place) {
    if (group_open_ && place == 0) {
        finish_group();
    }
    if (!group_open_) {
        group_open_ = true;
        const double first_bit_s = bits_[(last + 1 - kRdsBlockBits) % kHistory].time_s;
        group_.time_s = first_bit_s - static_cast<double>(place * kRdsBlockBits) / kRdsBitRate_hz;
    }
    const std::uint32_t word = block_ending_at(last);
    const std::uint16_t syndrome = rds_syndrome(word);
    // The offsets this place may carry: C' in version B groups, C in version A;
    // both when block B was lost.
    std::array<BlockType, 2> candidates = {kOffsets[place == kPlaceD ? 4 : place], BlockType::none};
    if (place == kPlaceC) {
        if (group_.received[kPlaceB]) {
            candidates[0] = rds_field<5, 1>(group_.info[kPlaceB]) != 0 ? BlockType::Cprime : BlockType::C;
        } else {
            candidates = {BlockType::C, BlockType::Cprime};
        }
    }
    bool received = false;
    bool corrected = false;
    std::uint32_t fixed = word;
    for (const BlockType type : candidates) {
        if (type != BlockType::none && syndrome == rds_offset_syndrome(type)) {
            received = true;
            break;
        }
    }
    for (std::size_t k = 0; !received && k < candidates.size(); ++k) {
        if (candidates[k] == BlockType::none) {
            continue;
        }
        const std::uint32_t pattern = burst_[syndrome ^ rds_offset_syndrome(candidates[k])];
        // Blocks A and C' carry the PI: a correction must give the
        // station's PI, once a clean block has told it.
        const bool carries_pi = place == 0 || candidates[k] == BlockType::Cprime;
        const auto info = static_cast<std::uint16_t>((word ^ pattern) >> kRdsCheckBits);
        if (pattern != 0 && correctable(pattern, last) && (!carries_pi || !has_pi_ || info == pi_)) {
            fixed = word ^ pattern;
            received = true;
            corrected = true;
        }
    }
    if (received && !corrected && place == 0) {
        pi_ = static_cast<std::uint16_t>(fixed >> kRdsCheckBits);
        has_pi_ = true;
    }
    if (received) {
        group_.info[place] = static_cast<std::uint16_t>(fixed >> kRdsCheckBits);
        group_.received[place] = true;
        group_.corrected[place] = corrected;
        ++counts_.blocks_received;
        counts_.blocks_corrected += corrected ? 1 : 0;
        failed_run_ = 0;
    } else {
        ++failed_run_;
    }
    last_decoded_end_ = last;
    any_decoded_ = true;
    if (place == kPlaceD) {
        finish_group();
    }
    if (failed_run_ >= kLossRun) {
        synced_ = false;
        finish_group();
    }
}

void RdsStreamSync::acquire(std::uint64_t last, BlockType type) {
    finish_group();
    synced_ = true;
    failed_run_ = 0;
    ++counts_.acquisitions;
    const std::size_t place = group_place(type);
    // The blocks of this group before this one, from the bits kept, unless
    // they overlap a block already decoded.
    for (std::size_t p = 0; p < place; ++p) {
        const std::uint64_t back = static_cast<std::uint64_t>((place - p) * kRdsBlockBits);
        if (last < back + kRdsBlockBits - 1 || bit_count_ - (last - back) + kRdsBlockBits > kHistory) {
            continue;
        }
        const std::uint64_t end = last - back;
        if (any_decoded_ && end < last_decoded_end_ + kRdsBlockBits) {
            continue;
        }
        decode_block(end, p);
    }
    synced_ = true;
    failed_run_ = 0;
    decode_block(last, place);
    next_block_end_ = last + kRdsBlockBits;
    next_place_ = (place + 1) % kPlaces;
}

void RdsStreamSync::take_bit(const Bit& bit) {
    const std::uint64_t last = bit_count_;
    bits_[last % kHistory] = bit;
    word_ = ((word_ << 1U) | bit.value) & kBlockMask;
    ++bit_count_;
    ++counts_.bits;
    if (bit_count_ < kRdsBlockBits) {
        return;
    }
    const BlockType type = detected_type(word_);
    if (type != BlockType::none) {
        // A partner: an offset a whole number of blocks before whose type
        // the group order puts there.
        std::size_t partners = 0;
        for (const Detection& d : detections_) {
            const std::uint64_t distance = last - d.position;
            if (d.type == BlockType::none || distance == 0 || distance % kRdsBlockBits != 0 ||
                distance / kRdsBlockBits > kMaxPairBlocks) {
                continue;
            }
            partners += (group_place(d.type) + distance / kRdsBlockBits) % kPlaces == group_place(type) ? 1 : 0;
        }
        const bool paired = partners >= kPartners;
        detections_[detection_at_] = {last, type};
        detection_at_ = (detection_at_ + 1) % detections_.size();
        const bool on_grid = synced_ && last == next_block_end_ && group_place(type) == next_place_;
        const bool off_grid = synced_ && !on_grid && (next_block_end_ - last) % kRdsBlockBits != 0;
        const bool wrong_place = synced_ && last == next_block_end_ && group_place(type) != next_place_;
        if (paired && (!synced_ || ((off_grid || wrong_place) && failed_run_ >= kFailuresBeforeTakeover))) {
            acquire(last, type);
            return;
        }
    }
    if (synced_ && last == next_block_end_) {
        decode_block(last, next_place_);
        next_block_end_ = last + kRdsBlockBits;
        next_place_ = (next_place_ + 1) % kPlaces;
    }
}

std::span<const RdsRawGroup> RdsStreamSync::add(const RdsSoftSymbol& symbol) {
    done_count_ = 0;
    const double value = std::isfinite(symbol.value) ? symbol.value : 0.0;
    if (have_previous_) {
        // The data bit is the change of the symbol's sign; it is as reliable
        // as the weaker of the two symbols.
        Bit bit;
        bit.value = (value < 0.0) != (previous_symbol_ < 0.0) ? 1 : 0;
        bit.reliability = std::min(std::abs(value), std::abs(previous_symbol_));
        bit.time_s = symbol.time_s;
        bit.spread = (std::abs(value) - 1.0) * (std::abs(value) - 1.0);  // of the later symbol
        take_bit(bit);
    }
    previous_symbol_ = value;
    have_previous_ = true;
    return std::span<const RdsRawGroup>(done_).first(done_count_);
}

std::span<const RdsRawGroup> RdsStreamSync::flush() {
    done_count_ = 0;
    finish_group();
    return std::span<const RdsRawGroup>(done_).first(done_count_);
}

}  // namespace fmana
