// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/stream_sync.hpp"
#include "rds/code/rds_code.hpp"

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

double RdsStreamSync::block_spread(std::uint64_t last) const {
    double spread = 0.0;
    for (std::uint64_t j = 0; j < kRdsBlockBits; ++j) {
        spread += bits_[(last - j) % kHistory].spread;
    }
    return spread / static_cast<double>(kRdsBlockBits);
}

std::optional<std::uint32_t> RdsStreamSync::burst_correct(std::uint32_t word, std::uint64_t last, std::size_t place,
                                                          std::span<const BlockType> candidates) const {
    const std::uint16_t syndrome = rds_syndrome(word);
    for (const BlockType type : candidates) {
        if (type == BlockType::none) {
            continue;
        }
        const std::uint32_t pattern = burst_[syndrome ^ rds_offset_syndrome(type)];
        if (pattern == 0) {
            continue;
        }
        bool weak = true;
        for (std::uint64_t j = 0; j < kRdsBlockBits && weak; ++j) {
            const Bit& bit = bits_[(last - j) % kHistory];
            const double reliability = std::min(std::abs(bit.earlier), std::abs(bit.later));
            weak = ((pattern >> j) & 1U) == 0 || reliability <= kMaxFlipReliability;
        }
        const bool carries_pi = place == 0 || type == BlockType::Cprime;
        const auto info = static_cast<std::uint16_t>((word ^ pattern) >> kRdsCheckBits);
        if (weak && block_spread(last) <= kMaxBlockSpread && (!carries_pi || !has_pi_ || info == pi_)) {
            return word ^ pattern;
        }
    }
    return std::nullopt;
}

bool RdsStreamSync::may_correct(std::uint64_t last) const {
    if (measured_ < kMomentWarmUp) {
        return false;  // not yet measured: clean blocks and weak bursts only
    }
    if (!(llr_per_unit_ > 0.0)) {
        // The moments find no signal (noise, or a signal just back after a
        // gap that they have not caught up with): only a block whose own
        // symbols are clean enough, at the cautious start values.
        return block_spread(last) <= kMaxBlockSpread;
    }
    return noise_share_ <= kMaxNoiseShare &&
           block_spread(last) <= std::max(kMaxBlockSpread, kSpreadOverNoise * noise_share_);
}

double RdsStreamSync::llr_per_unit() const {
    return llr_per_unit_ > 0.0 ? llr_per_unit_ : kCautiousLlr;
}

void RdsStreamSync::measure(double value) {
    // Symbols a·s + n (s = ±1, n Gaussian of variance σ²) have second and
    // fourth moments M2 = a² + σ², M4 = a⁴ + 6a²σ² + 3σ⁴, so a⁴ = (3M2² - M4)/2.
    // Values beyond kMomentClip amplitudes (the loops settling, a click)
    // count as that: one of them would hold the fourth moment up for seconds.
    const double v = std::clamp(value, -kMomentClip, kMomentClip);
    const double v2 = v * v;
    // The first symbols come while the loops settle and are left out; then
    // the plain mean of the symbols so far, until it holds as many as the
    // smoothing averages, then the smoothed mean.
    measured_ = std::min(measured_ + 1, kMomentWarmUp);
    if (measured_ <= kMomentSettling) {
        return;
    }
    const double weight = std::max(kMomentSmoothing, 1.0 / static_cast<double>(measured_ - kMomentSettling));
    moment2_ += weight * (v2 - moment2_);
    moment4_ += weight * (v2 * v2 - moment4_);
    if (measured_ < kMomentWarmUp) {
        return;  // not yet enough symbols to trust: the cautious start values hold
    }
    const double a4 = (3.0 * moment2_ * moment2_ - moment4_) / 2.0;
    if (!(a4 > 0.0)) {
        noise_share_ = 1.0;
        llr_per_unit_ = 0.0;  // nothing but noise: no correction
        return;
    }
    const double a2 = std::sqrt(a4);
    const double sigma2 = std::max(moment2_ - a2, kMinNoiseShare * a2);
    noise_share_ = sigma2 / a2;
    llr_per_unit_ = kLlrScale * 2.0 * std::sqrt(a2) / sigma2;
}

void RdsStreamSync::finish_group() {
    // A corrected block alone in its group, with nothing clean or known
    // beside it, is where noise most often passes for a block: withdrawn.
    std::size_t received = 0;
    std::size_t lone = 0;
    for (std::size_t b = 0; b < kPlaces; ++b) {
        if (group_.received[b]) {
            ++received;
            lone = b;
        }
    }
    if (received == 1 && !vouched_[lone]) {
        group_.received[lone] = false;
        group_.corrected[lone] = false;
        group_.info[lone] = 0;
        --counts_.blocks_received;
        --counts_.blocks_corrected;
    }
    vouched_ = {};
    const bool any = group_.received[0] || group_.received[1] || group_.received[2] || group_.received[3];
    if (group_open_ && any && done_count_ < done_.size()) {
        done_[done_count_++] = group_;
    }
    group_ = RdsRawGroup{};
    group_open_ = false;
}

std::optional<RdsStreamSync::SoftFix> RdsStreamSync::soft_correct(std::uint64_t last, std::size_t place,
                                                                  std::span<const BlockType> candidates,
                                                                  bool partner) const {
    if (!may_correct(last)) {
        return std::nullopt;
    }
    std::array<double, kRdsBlockSymbols> symbols{};
    symbols[0] = bits_[(last + 1 - kRdsBlockBits) % kHistory].earlier;
    for (std::size_t j = 0; j < kRdsBlockBits; ++j) {
        symbols[j + 1] = bits_[(last + 1 - kRdsBlockBits + j) % kHistory].later;
    }
    std::optional<SoftFix> fixed;
    double best = 0.0;
    for (const BlockType type : candidates) {
        if (type == BlockType::none) {
            continue;
        }
        const std::uint16_t syndrome = rds_offset_syndrome(type);
        const SoftBlockDecision d = soft_.decode(symbols, llr_per_unit(), syndrome);
        double posterior = d.posterior;
        double cost = d.cost;
        std::uint32_t word = d.word;
        const bool by_pi = (place == 0 || type == BlockType::Cprime) && has_pi_;
        if (by_pi) {
            // Blocks A and C' carry the station's PI, known from its clean
            // blocks: the block is the PI's unless the symbols make that
            // unlikely. Its probability, with the PI's block held kPiPrior
            // likely and the other 65535 blocks the rest between them:
            word = soft_.encode(pi_, syndrome);
            cost = RdsSoftBlockDecoder::word_cost(symbols, llr_per_unit(), word);
            const double own = kPiPrior * std::exp(-cost);
            const double others = (1.0 - kPiPrior) / 65535.0 * std::max(0.0, d.total - std::exp(-cost));
            posterior = own + others > 0.0 ? own / (own + others) : 0.0;
        }
        // Until the PI is known nothing checks a decision, except a grid's
        // acquisition, which needs two: it must be surer.
        const double least = has_pi_ || partner ? kMinPosterior : kMinPosteriorWithoutPi;
        if (posterior >= least && posterior > best && cost / kLlrScale <= kMaxCost) {
            best = posterior;
            fixed = SoftFix{word, by_pi};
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
        partners += soft_correct(last - distance, place, candidates, true).has_value() ? 1 : 0;
    }
    return partners;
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
            // At a low signal-to-noise ratio noise can turn a block into
            // another that carries the same offset: a clean block must then
            // also be the likeliest block given its symbols.
            const std::array<BlockType, 1> only = {type};
            // (A block far off the amplitude, as when the signal comes back
            // after a gap, has symbols the moments say nothing about.)
            const double spread = block_spread(last);
            const bool noisy =
                noise_share_ > kVerifyNoiseShare && spread > kVerifyNoiseShare && spread <= kMaxVerifiedSpread;
            const auto check = noisy ? soft_correct(last, place, only) : std::nullopt;
            received = !noisy || (check && check->word == word);
            break;
        }
    }
    if (!received) {
        if (const auto soft = soft_correct(last, place, candidates)) {
            fixed = soft->word;
            received = true;
            corrected = true;
            vouched_[place] = soft->by_pi;
        } else if (noise_share_ <= kVerifyNoiseShare || !(llr_per_unit_ > 0.0)) {
            // A good signal whose block the soft decision leaves open, as when
            // the loops still settle, or one the moments cannot judge (as
            // when it comes back after a gap): a burst of up to five bits,
            // all of them weak, is what went wrong.
            if (const auto burst = burst_correct(word, last, place, candidates)) {
                fixed = *burst;
                received = true;
                corrected = true;
            }
        }
    }
    if (received && !corrected) {
        vouched_[place] = true;
    }
    if (received && place == 0) {
        const auto info = static_cast<std::uint16_t>(fixed >> kRdsCheckBits);
        bool confirmed = has_pending_pi_ && pending_pi_ == info;
        if (!has_pi_) {
            // The station's PI: from one clean block A at a good signal,
            // else once two blocks A agree on it.
            has_pi_ = confirmed || (!corrected && noise_share_ <= kVerifyNoiseShare);
            pi_ = info;
            pending_pi_ = info;
            has_pending_pi_ = !has_pi_;
        } else if (info == pi_) {
            has_pending_pi_ = false;
        } else if (!corrected) {
            // Another PI (the station changed): at a good signal a clean
            // block A tells it; at a low one, where noise can turn a block
            // into another, once two clean blocks A in a row give it.
            confirmed = confirmed || noise_share_ <= kVerifyNoiseShare;
            received = confirmed;
            pi_ = confirmed ? info : pi_;
            pending_pi_ = info;
            has_pending_pi_ = !confirmed;
        }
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
        // At a low signal-to-noise ratio few blocks arrive clean: the blocks
        // before that the grid places are then decoded from their soft symbols.
        if (partners < kPartners && !synced_ && measured_ >= kMomentWarmUp && llr_per_unit_ > 0.0) {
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
    if (synced_ && last == next_block_end_) {
        decode_block(last, next_place_);
        next_block_end_ = last + kRdsBlockBits;
        next_place_ = (next_place_ + 1) % kPlaces;
    }
}

std::span<const RdsRawGroup> RdsStreamSync::add(const RdsSoftSymbol& symbol) {
    done_count_ = 0;
    const double value = std::isfinite(symbol.value) ? symbol.value : 0.0;
    measure(value);
    if (have_previous_) {
        // The data bit is the change of the symbol's sign; it is as reliable
        // as the weaker of the two symbols.
        Bit bit;
        bit.value = (value < 0.0) != (previous_symbol_ < 0.0) ? 1 : 0;
        bit.time_s = symbol.time_s;
        bit.earlier = previous_symbol_;
        bit.later = value;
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
