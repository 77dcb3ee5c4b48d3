// SPDX-License-Identifier: Apache-2.0
#include "rds/code/tmc_message.hpp"
#include "rds/code/rds_types.hpp"

namespace fmana {
namespace {

constexpr unsigned kGroupBits = 28;  // free-format bits of a later group: 12 of C, 16 of D
constexpr unsigned kLabelBits = 4;
constexpr unsigned kLastLabel = 15;

// ISO 14819-1, table 5.
constexpr std::array<unsigned, 16> kLabelBitsTable = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, 0};

// Bits of the concatenated groups, most significant first.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint32_t> groups) : groups_(groups) {}
    [[nodiscard]] std::size_t left() const { return groups_.size() * kGroupBits - position_; }
    unsigned read(unsigned count) {
        unsigned value = 0;
        for (unsigned k = 0; k < count; ++k, ++position_) {
            const std::uint32_t word = groups_[position_ / kGroupBits];
            const auto bit = static_cast<unsigned>(kGroupBits - 1 - position_ % kGroupBits);
            value = (value << 1U) | ((word >> bit) & 1U);
        }
        return value;
    }
    [[nodiscard]] bool rest_zero() const {
        BitReader copy = *this;
        while (copy.left() > 0) {
            if (copy.read(1) != 0) {
                return false;
            }
        }
        return true;
    }

private:
    std::span<const std::uint32_t> groups_;
    std::size_t position_ = 0;
};

}  // namespace

unsigned rds_tmc_label_bits(unsigned label) noexcept {
    return label < kLabelBitsTable.size() ? kLabelBitsTable[label] : 0U;
}

std::size_t rds_tmc_fields(std::span<const std::uint32_t> group_bits, std::span<rds::TmcField> out) noexcept {
    BitReader reader(group_bits);
    std::size_t count = 0;
    while (count < out.size() && reader.left() >= kLabelBits && !reader.rest_zero()) {
        const unsigned label = reader.read(kLabelBits);
        const unsigned width = rds_tmc_label_bits(label);
        if (label == kLastLabel || reader.left() < width) {
            break;
        }
        out[count++] = {label, reader.read(width)};
    }
    return count;
}

rds::TmcReport TmcDecoder::decode(std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    // Block B bits 12..16: T (tuning information), F (single group), then
    // the duration or the continuity index (ISO 14819-1, 7.3.1).
    rds::TmcReport r;
    const bool tuning = rds_field<12, 1>(b) != 0;
    const bool single = rds_field<13, 1>(b) != 0;
    if (tuning) {
        r.kind = rds::TmcReport::Kind::tuning_info;
        r.tuning_variant = rds_field<13, 4>(b);
        return r;
    }
    const bool first = rds_field<1, 1>(c) != 0;
    if (single || first) {
        // Block C: diversion (single) or first-group flag, direction,
        // extent, event; block D: location.
        r.kind = single ? rds::TmcReport::Kind::single_group : rds::TmcReport::Kind::first_group;
        if (single) {
            r.duration = rds_field<14, 3>(b);
            r.diversion = first;
        } else {
            r.continuity_index = rds_field<14, 3>(b);
        }
        r.direction_negative = rds_field<2, 1>(c) != 0;
        r.extent = rds_field<3, 3>(c);
        r.event = rds_field<6, 11>(c);
        r.location = d;
        if (!single) {
            open_ = true;
            first_ = r;
            later_ = 0;
        }
        return r;
    }
    // A later group: second-group flag, group sequence (groups still to
    // come), 28 free-format bits.
    r.kind = rds::TmcReport::Kind::later_group;
    r.continuity_index = rds_field<14, 3>(b);
    r.second_group = rds_field<2, 1>(c) != 0;
    r.group_sequence = rds_field<3, 2>(c);
    r.free_bits = (static_cast<std::uint32_t>(rds_field<5, 12>(c)) << 16U) | d;
    if (!open_ || r.continuity_index != first_.continuity_index) {
        return r;
    }
    if (r.second_group) {
        later_ = 0;
    } else if (later_ == 0 || r.group_sequence + 1 != last_sequence_) {
        if (later_ > 0 && r.group_sequence == last_sequence_ && bits_[later_ - 1] == r.free_bits) {
            return r;  // the same group repeated, as messages are sent
        }
        open_ = false;  // a group of the message was lost
        return r;
    }
    if (later_ >= bits_.size()) {
        open_ = false;
        return r;
    }
    bits_[later_++] = r.free_bits;
    last_sequence_ = r.group_sequence;
    if (r.group_sequence == 0) {
        r.has_message = true;
        r.message_event = first_.event;
        r.message_location = first_.location;
        r.message_extent = first_.extent;
        r.message_direction_negative = first_.direction_negative;
        r.field_count = rds_tmc_fields(std::span(bits_).first(later_), r.fields);
        open_ = false;
    }
    return r;
}

}  // namespace fmana
