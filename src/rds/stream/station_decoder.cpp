// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/station_decoder.hpp"
#include "rds/code/rds_types.hpp"

#include <algorithm>

namespace fmana {
namespace {

// Group types (IEC 62106, 3.1.5).
constexpr unsigned kBasicTuning = 0;
constexpr unsigned kRadioTextGroup = 2;
constexpr unsigned kOdaGroup = 3;
constexpr unsigned kClockGroup = 4;
constexpr unsigned kPtynGroup = 10;

constexpr std::size_t kPsSegments = 4;
constexpr std::size_t kNoSegment = 99;  // segments out of order: wait for segment 0

constexpr std::size_t kA = 0;
constexpr std::size_t kB = 1;
constexpr std::size_t kC = 2;
constexpr std::size_t kD = 3;

std::uint8_t high_byte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8U);
}
std::uint8_t low_byte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFFU);
}

// Characters before the first carriage return, and whether every one of them
// (and the return, or the whole capacity of the version) arrived.
struct TextEnd {
    std::size_t length = 0;
    bool complete = false;
};

TextEnd radiotext_end(const RadioText& text) {
    const std::size_t capacity = text.version_b ? RadioText::kMaxChars / 2 : RadioText::kMaxChars;
    for (std::size_t i = 0; i < capacity; ++i) {
        if (!text.received[i]) {
            return {text.length(), false};
        }
        if (text.chars[i] == RadioText::kEnd) {
            return {i, true};
        }
    }
    return {capacity, true};
}

}  // namespace

RdsGroupReport RdsStationDecoder::decode(const RdsRawGroup& group) {
    RdsGroupReport out;
    if (group.has(kA)) {
        out.has_pi = true;
        out.pi = group.info[kA];
    }
    if (!group.has(kB)) {
        return out;
    }
    const std::uint16_t b = group.info[kB];
    out.has_type = true;
    out.group_type = rds_field<1, 4>(b);
    out.version_b = rds_field<5, 1>(b) != 0;
    out.tp = rds_field<6, 1>(b) != 0;
    out.pty = rds_field<7, 5>(b);
    if (!out.has_pi && out.version_b && group.has(kC)) {
        out.has_pi = true;  // version B repeats the PI in block C'
        out.pi = group.info[kC];
    }

    if (out.group_type == kBasicTuning) {
        programme_service(group, out);
    } else if (out.group_type == kRadioTextGroup) {
        radiotext(group, out);
    } else if (out.group_type == kOdaGroup && !out.version_b) {
        open_data(group, out);
    } else if (out.group_type == kClockGroup && !out.version_b && group.has(kC) && group.has(kD)) {
        const auto clock = rds_clock_4a(b, group.info[kC], group.info[kD]);
        out.has_clock = clock.has_value();
        out.clock = clock.value_or(RdsClock{});
    } else if (out.group_type == kPtynGroup && !out.version_b) {
        ptyn(group, out);
    }
    if (rt_plus_registered_ && out.group_type == rt_plus_group_type_ && out.version_b == rt_plus_version_b_ &&
        out.group_type != kRadioTextGroup && out.group_type != kBasicTuning) {
        rt_plus(group, out);
    }
    return out;
}

void RdsStationDecoder::programme_service(const RdsRawGroup& group, RdsGroupReport& out) {
    // Block B: TA (bit 12), music/speech (13), DI (14), segment address (15-16);
    // block D: PS characters 2·address and 2·address + 1 (IEC 62106, 3.1.5.1).
    const std::uint16_t b = group.info[kB];
    out.has_switches = true;
    out.ta = rds_field<12, 1>(b) != 0;
    out.music = rds_field<13, 1>(b) != 0;
    if (group.has(kD)) {
        const std::size_t segment = rds_field<15, 2>(b);
        // The name is complete when its four segments arrived in order
        // from segment 0, so that a name that changes on air (dynamic PS)
        // is never reported half old, half new.
        if (segment == 0) {
            ps_.received.fill(false);
            ps_next_segment_ = 1;
        } else if (segment == ps_next_segment_) {
            ++ps_next_segment_;
        } else {
            ps_next_segment_ = kNoSegment;
        }
        ps_.chars[2 * segment] = high_byte(group.info[kD]);
        ps_.chars[2 * segment + 1] = low_byte(group.info[kD]);
        ps_.received[2 * segment] = true;
        ps_.received[2 * segment + 1] = true;
        out.has_ps = true;
        out.ps = ps_;
        out.ps_complete = ps_next_segment_ == kPsSegments;
    }
    if (!out.version_b && group.has(kC)) {
        // 0A block C: two alternative-frequency codes (method A).
        if (af_.add_pair(high_byte(group.info[kC]), low_byte(group.info[kC]))) {
            const auto list = af_.frequencies_khz();
            out.has_af = true;
            out.af_count = list.size();
            std::copy(list.begin(), list.end(), out.af_khz.begin());
        }
    }
}

void RdsStationDecoder::radiotext(const RdsRawGroup& group, RdsGroupReport& out) {
    // Block B: A/B flag (bit 12), segment address (13-16); 2A: four
    // characters at 4·address in C and D; 2B: two at 2·address in D
    // (IEC 62106, 3.1.5.3).
    const std::uint16_t b = group.info[kB];
    const bool ab_flag = rds_field<12, 1>(b) != 0;
    const std::size_t segment = rds_field<13, 4>(b);
    // Many stations send a short text without a carriage return and simply
    // start its segments again: a text received without a gap up to its
    // last character is complete when its first segment comes round again.
    const bool same_text = radiotext_.started && radiotext_.ab_flag == ab_flag && radiotext_.version_b == out.version_b;
    if (same_text && segment == 0 && rt_last_segment_ > 0 && radiotext_.complete()) {
        last_complete_radiotext_ = radiotext_;
        last_complete_length_ = radiotext_.length();
        has_complete_radiotext_ = true;
        wrapped_ = true;
    }
    rt_last_segment_ = segment;
    if (out.version_b) {
        if (group.has(kD)) {
            radiotext_.place(2 * segment, high_byte(group.info[kD]), ab_flag, true);
            radiotext_.place(2 * segment + 1, low_byte(group.info[kD]), ab_flag, true);
        }
    } else {
        if (group.has(kC)) {
            radiotext_.place(4 * segment, high_byte(group.info[kC]), ab_flag, false);
            radiotext_.place(4 * segment + 1, low_byte(group.info[kC]), ab_flag, false);
        }
        if (group.has(kD)) {
            radiotext_.place(4 * segment + 2, high_byte(group.info[kD]), ab_flag, false);
            radiotext_.place(4 * segment + 3, low_byte(group.info[kD]), ab_flag, false);
        }
    }
    if (!radiotext_.started) {
        return;  // neither C nor D arrived, and no text was started before
    }
    if (radiotext_.ab_flag != ab_flag || radiotext_.version_b != out.version_b) {
        radiotext_.reset();  // a new text announced by a group that brought no character
        wrapped_ = false;
        return;
    }
    if (!same_text) {
        wrapped_ = false;
    }
    TextEnd end = radiotext_end(radiotext_);
    if (!end.complete && wrapped_ && radiotext_.complete()) {
        end = {radiotext_.length(), true};  // the text as it came round, without a carriage return
    }
    out.has_radiotext = true;
    out.radiotext = radiotext_;
    out.radiotext_length = end.length;
    out.radiotext_complete = end.complete;
    if (end.complete) {
        last_complete_radiotext_ = radiotext_;
        last_complete_length_ = end.length;
        has_complete_radiotext_ = true;
    }
}

void RdsStationDecoder::open_data(const RdsRawGroup& group, RdsGroupReport& out) {
    // 3A: the application's group type in block B bits 12-16, its AID in
    // block D (IEC 62106, 3.1.5.4).
    if (!group.has(kD)) {
        return;
    }
    const std::uint16_t b = group.info[kB];
    out.has_oda = true;
    out.oda_group_type = rds_field<12, 4>(b);
    out.oda_version_b = rds_field<16, 1>(b) != 0;
    out.oda_aid = group.info[kD];
    if (out.oda_aid == kRtPlusAid) {
        rt_plus_registered_ = true;
        rt_plus_group_type_ = out.oda_group_type;
        rt_plus_version_b_ = out.oda_version_b;
    }
}

void RdsStationDecoder::rt_plus(const RdsRawGroup& group, RdsGroupReport& out) const {
    if (!group.has(kC) || !group.has(kD)) {
        return;
    }
    const RtPlusGroup fields = rds_rt_plus(group.info[kB], group.info[kC], group.info[kD]);
    out.has_rt_plus = true;
    RtPlusReport& r = out.rt_plus;
    r.item_toggle = fields.item_toggle;
    r.item_running = fields.item_running;
    if (has_complete_radiotext_) {
        r.radiotext = last_complete_radiotext_.chars;
        r.radiotext_length = last_complete_length_;
    }
    for (const RtPlusTag& tag : fields.tags) {
        // A tag is reported only where the text it points into was received.
        if (tag.content_type != 0 && tag.start + tag.length <= r.radiotext_length) {
            r.tags[r.tag_count++] = tag;
        }
    }
}

void RdsStationDecoder::ptyn(const RdsRawGroup& group, RdsGroupReport& out) {
    // 10A: A/B flag (bit 12), segment address (bit 16); four characters in
    // C and D at 4·address (IEC 62106, 3.1.5.14).
    const std::uint16_t b = group.info[kB];
    const bool ab_flag = rds_field<12, 1>(b) != 0;
    if (ab_flag != ptyn_ab_flag_) {
        ptyn_ = SegmentText<kRdsPsChars>{};
        ptyn_ab_flag_ = ab_flag;
    }
    const std::size_t base = std::size_t{4} * rds_field<16, 1>(b);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t block = kC + k;
        if (group.has(block)) {
            ptyn_.chars[base + 2 * k] = high_byte(group.info[block]);
            ptyn_.chars[base + 2 * k + 1] = low_byte(group.info[block]);
            ptyn_.received[base + 2 * k] = true;
            ptyn_.received[base + 2 * k + 1] = true;
        }
    }
    out.has_ptyn = true;
    out.ptyn = ptyn_;
}

}  // namespace fmana
