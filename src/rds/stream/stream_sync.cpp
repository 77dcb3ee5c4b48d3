// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/stream_sync.hpp"
#include "rds/code/rds_code.hpp"

#include <algorithm>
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

bool carries_pi(BlockType type) {
    return type == BlockType::A || type == BlockType::Cprime;
}

}  // namespace

std::uint32_t RdsStreamSync::block_ending_at(std::uint64_t last) const {
    std::uint32_t word = 0;
    for (std::uint64_t k = last + 1 - kRdsBlockBits; k <= last; ++k) {
        word = (word << 1U) | bits_[k % kHistory].value;
    }
    return word;
}

std::array<double, kRdsBlockSymbols> RdsStreamSync::symbols_ending_at(std::uint64_t last) const {
    // Bit k is decoded from its earlier symbol, the later one of bit k - 1.
    std::array<double, kRdsBlockSymbols> symbols{};
    symbols[0] = bits_[(last + 1 - kRdsBlockBits) % kHistory].earlier;
    for (std::size_t j = 0; j < kRdsBlockBits; ++j) {
        symbols[j + 1] = bits_[(last + 1 - kRdsBlockBits + j) % kHistory].later;
    }
    return symbols;
}

double RdsStreamSync::block_spread(std::uint64_t last) const {
    double spread = 0.0;
    for (std::uint64_t j = 0; j < kRdsBlockBits; ++j) {
        spread += bits_[(last - j) % kHistory].spread;
    }
    return spread / static_cast<double>(kRdsBlockBits);
}

std::optional<std::uint32_t> RdsStreamSync::burst_correct(std::uint32_t word, std::uint64_t last,
                                                          std::span<const BlockType> candidates) const {
    const auto symbols = symbols_ending_at(last);
    for (const BlockType type : candidates) {
        const auto fixed = rds_burst_correct(bursts_, word, symbols, type);
        if (!fixed) {
            continue;
        }
        // A block that carries the PI must carry the station's, once known.
        const auto info = static_cast<std::uint16_t>(*fixed >> kRdsCheckBits);
        if (block_spread(last) <= kMaxBlockSpread && (!carries_pi(type) || pi_.admits(info))) {
            return fixed;
        }
    }
    return std::nullopt;
}

bool RdsStreamSync::may_correct(std::uint64_t last) const {
    if (!statistics_.measured()) {
        return false;  // not yet measured: clean blocks and weak bursts only
    }
    if (!statistics_.finds_signal()) {
        // The moments find no signal (noise, or a signal just back after a
        // gap that they have not caught up with): only a block whose own
        // symbols are clean enough, at the cautious start values.
        return block_spread(last) <= kMaxBlockSpread;
    }
    const double noise_share = statistics_.noise_share();
    return noise_share <= kMaxNoiseShare &&
           block_spread(last) <= std::max(kMaxBlockSpread, kSpreadOverNoise * noise_share);
}

void RdsStreamSync::finish_group() {
    if (assembly_.close()) {
        --counts_.blocks_received;  // the lone corrected block withdrawn
        --counts_.blocks_corrected;
    }
}

std::optional<RdsSoftCorrection> RdsStreamSync::soft_correct(std::uint64_t last, std::span<const BlockType> candidates,
                                                             bool partner) const {
    if (!may_correct(last)) {
        return std::nullopt;
    }
    const auto symbols = symbols_ending_at(last);
    const std::optional<std::uint16_t> known_pi = pi_.known() ? std::optional<std::uint16_t>(pi_.pi()) : std::nullopt;
    // Until the PI is known nothing checks a decision, except a grid's
    // acquisition, which needs two: it must be surer.
    const double least = pi_.known() || partner ? kMinPosterior : kMinPosteriorWithoutPi;
    std::optional<RdsSoftCorrection> fixed;
    for (const BlockType type : candidates) {
        const auto c = rds_soft_correct(soft_, symbols, statistics_.llr_per_unit(), type, known_pi, least);
        if (c && (!fixed || c->posterior > fixed->posterior)) {
            fixed = c;
        }
    }
    return fixed;
}

std::size_t RdsStreamSync::soft_partners(std::uint64_t last, BlockType type) const {
    std::size_t partners = 0;
    for (std::size_t back = 1; back <= kMaxPairBlocks; ++back) {
        const std::uint64_t distance = static_cast<std::uint64_t>(back * kRdsBlockBits);
        if (last < distance + kRdsBlockBits || bit_count_ - (last - distance) + kRdsBlockBits > kHistory) {
            break;
        }
        const std::size_t place = (group_place(type) + kPlaces - back % kPlaces) % kPlaces;
        const std::array<BlockType, 2> candidates =
            place == kPlaceC ? std::array<BlockType, 2>{BlockType::C, BlockType::Cprime}
                             : std::array<BlockType, 2>{kOffsets[place == kPlaceD ? 4 : place], BlockType::none};
        partners += soft_correct(last - distance, candidates, true).has_value() ? 1 : 0;
    }
    return partners;
}

bool RdsStreamSync::holds_block(std::uint64_t last, std::size_t place) const {
    const std::array<BlockType, 2> candidates =
        place == kPlaceC ? std::array<BlockType, 2>{BlockType::C, BlockType::Cprime}
                         : std::array<BlockType, 2>{kOffsets[place == kPlaceD ? 4 : place], BlockType::none};
    const std::uint16_t syndrome = rds_syndrome(block_ending_at(last));
    for (const BlockType type : candidates) {
        if (type != BlockType::none && syndrome == rds_offset_syndrome(type)) {
            return true;
        }
    }
    return false;
}

void RdsStreamSync::try_slipped_grid(std::uint64_t last) {
    // The grid's block ended a bit ago (at `end`) and failed, as did the one before.
    const std::uint64_t end = last - 1;
    const std::size_t place = (next_place_ + kPlaces - 1) % kPlaces;
    const std::size_t before = (place + kPlaces - 1) % kPlaces;
    if (end < 2 * kRdsBlockBits + 1) {
        return;
    }
    for (const std::uint64_t shifted : {end - 1, end + 1}) {
        if (!holds_block(shifted, place) || !holds_block(shifted - kRdsBlockBits, before)) {
            continue;
        }
        ++counts_.slips;
        next_block_end_ = shifted + kRdsBlockBits;
        sent_end_ = next_block_end_;  // blocks sent are counted on the grid received
        // The block that failed, on the moved grid (unless its group was
        // closed with it: it would open a group of its own).
        if (place != kPlaceD && assembly_.is_open()) {
            --failed_run_;
            decode_block(shifted, place);
        }
        return;
    }
}

void RdsStreamSync::decode_block(std::uint64_t last, std::size_t place) {
    if (assembly_.is_open() && place == 0) {
        finish_group();
    }
    if (!assembly_.is_open()) {
        assembly_.open(place, bits_[(last + 1 - kRdsBlockBits) % kHistory].time_s);
    }
    const std::uint32_t word = block_ending_at(last);
    const std::uint16_t syndrome = rds_syndrome(word);
    // The offsets this place may carry: C' in version B groups, C in version A;
    // both when block B was lost.
    std::array<BlockType, 2> candidates = {kOffsets[place == kPlaceD ? 4 : place], BlockType::none};
    if (place == kPlaceC) {
        const RdsRawGroup& group = assembly_.group();
        if (group.received[kPlaceB]) {
            candidates[0] = rds_field<5, 1>(group.info[kPlaceB]) != 0 ? BlockType::Cprime : BlockType::C;
        } else {
            candidates = {BlockType::C, BlockType::Cprime};
        }
    }
    const double noise_share = statistics_.noise_share();
    bool received = false;
    bool corrected = false;
    std::uint32_t fixed = word;
    for (const BlockType type : candidates) {
        if (type != BlockType::none && syndrome == rds_offset_syndrome(type)) {
            // At a low signal-to-noise ratio noise can turn a block into
            // another that carries the same offset: a clean block must then
            // also be the likeliest block given its symbols.
            const std::array<BlockType, 1> only = {type};
            // (A block far off the amplitude, as when the signal comes back
            // after a gap, has symbols the moments say nothing about.)
            const double spread = block_spread(last);
            const bool noisy =
                noise_share > kVerifyNoiseShare && spread > kVerifyNoiseShare && spread <= kMaxVerifiedSpread;
            const auto check = noisy ? soft_correct(last, only) : std::nullopt;
            received = !noisy || (check && check->word == word);
            break;
        }
    }
    if (!received) {
        if (const auto soft = soft_correct(last, candidates)) {
            fixed = soft->word;
            received = true;
            corrected = true;
            assembly_.vouch(place, soft->by_pi);
        } else if (noise_share <= kVerifyNoiseShare || !statistics_.finds_signal()) {
            // A good signal whose block the soft decision leaves open, as when
            // the loops still settle, or one the moments cannot judge (as
            // when it comes back after a gap): a burst of up to five bits,
            // all of them weak, is what went wrong.
            if (const auto burst = burst_correct(word, last, candidates)) {
                fixed = *burst;
                received = true;
                corrected = true;
            }
        }
    }
    if (received && !corrected) {
        assembly_.vouch(place, true);
    }
    const auto info = static_cast<std::uint16_t>(fixed >> kRdsCheckBits);
    if (received && place == 0) {
        received = pi_.take(info, corrected, noise_share <= kVerifyNoiseShare);
    }
    if (received) {
        assembly_.store(place, info, corrected);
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

bool RdsStreamSync::settled_block(std::uint64_t last, std::uint64_t now) const {
    const std::uint64_t moves = bits_[now % kHistory].timing_moves;
    for (std::uint64_t k = last + 1 - kRdsBlockBits; k <= last; ++k) {
        const Bit& b = bits_[k % kHistory];
        if (b.timing_moves != moves) {
            return false;
        }
    }
    return true;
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
        // Bits from before the timing moved by half a bit are not this
        // grid's: decoding them could only make up a block.
        if (!settled_block(end, last)) {
            continue;
        }
        decode_block(end, p);
    }
    synced_ = true;
    failed_run_ = 0;
    decode_block(last, place);
    next_block_end_ = last + kRdsBlockBits;
    next_place_ = (place + 1) % kPlaces;
    // The blocks sent now end on this grid. The block ending here was
    // counted by the last block end of the previous phase, less than a
    // block ago.
    sent_end_ = next_block_end_;
}

void RdsStreamSync::take_bit(const Bit& bit) {
    const std::uint64_t last = bit_count_;
    bits_[last % kHistory] = bit;
    word_ = ((word_ << 1U) | bit.value) & kBlockMask;
    ++bit_count_;
    ++counts_.bits;
    if (last == sent_end_) {
        ++counts_.blocks_sent;
        sent_end_ += kRdsBlockBits;
    }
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
        // At a low signal-to-noise ratio few blocks arrive clean: the blocks
        // before that the grid places are then decoded from their soft symbols.
        if (partners < kPartners && !synced_ && statistics_.measured() && statistics_.finds_signal()) {
            partners = std::max(partners, soft_partners(last, type));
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
    if (synced_ && last == slip_check_at_ && failed_run_ >= kSlipRun && next_block_end_ == last - 1 + kRdsBlockBits) {
        try_slipped_grid(last);
    }
    if (synced_ && last == next_block_end_) {
        decode_block(last, next_place_);
        next_block_end_ = last + kRdsBlockBits;
        next_place_ = (next_place_ + 1) % kPlaces;
        // Tried a bit later, when the grid one bit after is received too.
        slip_check_at_ = synced_ && failed_run_ >= kSlipRun ? last + 1 : 0;
    }
}

std::span<const RdsRawGroup> RdsStreamSync::add(const RdsSoftSymbol& symbol) {
    assembly_.clear_done();
    const double value = std::isfinite(symbol.value) ? symbol.value : 0.0;
    statistics_.add(value);
    if (have_previous_) {
        // The data bit is the change of the symbol's sign; it is as reliable
        // as the weaker of the two symbols.
        Bit bit;
        bit.value = (value < 0.0) != (previous_symbol_ < 0.0) ? 1 : 0;
        bit.time_s = symbol.time_s;
        bit.earlier = previous_symbol_;
        bit.later = value;
        bit.spread = (std::abs(value) - 1.0) * (std::abs(value) - 1.0);  // of the later symbol
        // A bit across a move of the timing belongs to neither side.
        bit.timing_moves = symbol.timing_moves == previous_moves_ ? symbol.timing_moves : ~std::uint64_t{0};
        take_bit(bit);
    }
    previous_symbol_ = value;
    previous_moves_ = symbol.timing_moves;
    have_previous_ = true;
    return assembly_.done();
}

std::span<const RdsRawGroup> RdsStreamSync::flush() {
    assembly_.clear_done();
    finish_group();
    return assembly_.done();
}

}  // namespace fmana
