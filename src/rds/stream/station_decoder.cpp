// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/station_decoder.hpp"
#include "rds/code/rds_types.hpp"

#include "rds/code/slow_labelling.hpp"

#include <algorithm>
#include <span>

namespace fmana {
namespace {

// Group types (IEC 62106, 3.1.5).
constexpr unsigned kBasicTuning = 0;
constexpr unsigned kItemGroup = 1;
constexpr unsigned kRadioTextGroup = 2;
constexpr unsigned kOdaGroup = 3;
constexpr unsigned kClockGroup = 4;
constexpr unsigned kTransparentGroup = 5;
constexpr unsigned kInHouseGroup = 6;
constexpr unsigned kTrafficGroup = 8;
constexpr unsigned kPtynGroup = 10;
constexpr unsigned kOtherNetworkGroup = 14;
constexpr unsigned kLongPsGroup = 15;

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

// Bytes up to the first carriage return of a text sent in segments (long
// PS, enhanced RadioText), and whether all of them arrived. In a text of
// two-byte characters (UCS-2) the return is the pair 00 0D at an even
// place: a lone 0D byte is the low half of a character such as U+010D.
TextEnd byte_text_end(std::span<const std::uint8_t> bytes, std::span<const bool> received, bool two_byte = false) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool end = two_byte ? i % 2 == 0 && i + 1 < bytes.size() && received[i] && received[i + 1] &&
                                        bytes[i] == 0 && bytes[i + 1] == RadioText::kEnd
                                  : received[i] && bytes[i] == RadioText::kEnd;
        if (end) {
            for (std::size_t k = 0; k < i; ++k) {
                if (!received[k]) {
                    return {i, false};
                }
            }
            return {i, true};
        }
        if (received[i]) {
            last = i + 1;
        }
    }
    bool all = true;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        all = all && received[k];
    }
    return {last, all};
}

// The group types whose meaning the standard fixes: an open data
// application cannot take them over (15B, fast basic tuning, included).
bool fixed_group(unsigned group_type, bool version_b) {
    return group_type <= kClockGroup || group_type == kOtherNetworkGroup || group_type == kLongPsGroup ||
           (group_type == kPtynGroup && !version_b);
}

std::size_t oda_slot(unsigned group_type, bool version_b) {
    return (std::size_t{group_type} << 1U) | (version_b ? 1U : 0U);
}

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

    // A group type that an open data application took over carries that
    // application; the types the standard fixes keep their meaning.
    const std::uint16_t aid = registered_aid(out.group_type, out.version_b);
    const bool fixed = fixed_group(out.group_type, out.version_b);
    if (out.group_type == kBasicTuning) {
        programme_service(group, out);
    } else if (out.group_type == kItemGroup) {
        programme_item(group, out);
    } else if (out.group_type == kRadioTextGroup) {
        radiotext(group, out);
    } else if (out.group_type == kOdaGroup && !out.version_b) {
        open_data(group, out);
    } else if (out.group_type == kClockGroup && !out.version_b && group.has(kC) && group.has(kD)) {
        const auto clock = rds_clock_4a(b, group.info[kC], group.info[kD]);
        out.has_clock = clock.has_value();
        out.clock_invalid = !clock.has_value();
        out.clock = clock.value_or(RdsClock{});
    } else if (out.group_type == kPtynGroup && !out.version_b) {
        ptyn(group, out);
    } else if (out.group_type == kOtherNetworkGroup && group.has(kD) && (out.version_b || group.has(kC))) {
        out.has_other_network = true;
        out.other_network = other_networks_.decode(out.version_b, b, group.info[kC], group.info[kD]);
    } else if (out.group_type == kLongPsGroup && !out.version_b) {
        long_ps(group, out);
    } else if (aid == rds::kErtAid) {
        enhanced_radiotext(group, out);
    } else if (aid == rds::kDabXrefAid) {
        dab_cross_reference(group, out);
    } else if (((out.group_type == kTrafficGroup && !out.version_b && aid == 0) || aid == rds::kTmcAid ||
                aid == rds::kTmcTestAid) &&
               group.has(kC) && group.has(kD)) {
        out.has_tmc = true;
        out.tmc = tmc_.decode(b, group.info[kC], group.info[kD]);
    } else if (out.group_type == kTransparentGroup && aid == 0) {
        transparent_data(group, out);
    } else if (out.group_type == kInHouseGroup && aid == 0) {
        in_house_data(group, out);
    }
    if (rt_plus_registered_ && out.group_type == rt_plus_group_type_ && out.version_b == rt_plus_version_b_ && !fixed) {
        rt_plus(group, out);
    }
    return out;
}

std::uint16_t RdsStationDecoder::registered_aid(unsigned group_type, bool version_b) const {
    return oda_aid_[oda_slot(group_type, version_b)];
}

void RdsStationDecoder::programme_item(const RdsRawGroup& group, RdsGroupReport& out) const {
    // 1A/1B: the item number in D; 1A: slow labelling codes in C
    // (IEC 62106, 3.1.5.2).
    if (group.has(kD)) {
        out.has_item = true;
        out.item = rds_programme_item(group.info[kD]);
    }
    if (!out.version_b && group.has(kC)) {
        out.has_slow_labelling = true;
        out.slow_labelling = rds_slow_labelling(group.info[kC]);
    }
}

void RdsStationDecoder::long_ps(const RdsRawGroup& group, RdsGroupReport& out) {
    // 15A: segment address in block B bits 14..16, four UTF-8 bytes in C and
    // D at 4·address (IEC 62106-2 (2018), long PS).
    const std::size_t base = std::size_t{4} * rds_field<14, 3>(group.info[kB]);
    bool any = false;
    for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t block = kC + k;
        if (group.has(block)) {
            long_ps_[base + 2 * k] = high_byte(group.info[block]);
            long_ps_[base + 2 * k + 1] = low_byte(group.info[block]);
            long_ps_received_[base + 2 * k] = true;
            long_ps_received_[base + 2 * k + 1] = true;
            any = true;
        }
    }
    if (!any) {
        return;
    }
    const TextEnd end = byte_text_end(long_ps_, long_ps_received_);
    out.has_long_ps = true;
    out.long_ps = long_ps_;
    out.long_ps_length = end.length;
    out.long_ps_complete = end.complete;
}

void RdsStationDecoder::enhanced_radiotext(const RdsRawGroup& group, RdsGroupReport& out) {
    // eRT: segment address in block B bits 12..16, four bytes in C and D.
    const std::size_t base = std::size_t{4} * rds_field<12, 5>(group.info[kB]);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t block = kC + k;
        if (group.has(block)) {
            ert_[base + 2 * k] = high_byte(group.info[block]);
            ert_[base + 2 * k + 1] = low_byte(group.info[block]);
            ert_received_[base + 2 * k] = true;
            ert_received_[base + 2 * k + 1] = true;
        }
    }
    const TextEnd end = byte_text_end(ert_, ert_received_, !ert_utf8_);
    out.has_ert = true;
    out.ert = ert_;
    out.ert_length = end.length;
    out.ert_complete = end.complete;
    out.ert_utf8 = ert_utf8_;
}

void RdsStationDecoder::dab_cross_reference(const RdsRawGroup& group, RdsGroupReport& out) {
    // Block B bit 12: E/S. An ensemble: mode in bits 13..14, the 18-bit
    // frequency code in bits 15..16 and block C (16 kHz steps), the ensemble
    // id in D. A service: the variant in bits 13..16, its data in C, the
    // service id in D (ETSI EN 301 700, 5).
    if (!group.has(kC) || !group.has(kD)) {
        return;
    }
    const std::uint16_t b = group.info[kB];
    out.has_dab = true;
    out.dab_service = rds_field<12, 1>(b) != 0;
    out.dab_id = group.info[kD];
    if (out.dab_service) {
        out.dab_variant = rds_field<13, 4>(b);
        out.dab_info = group.info[kC];
    } else {
        out.dab_mode = rds_field<13, 2>(b);
        const std::uint32_t code = (static_cast<std::uint32_t>(rds_field<15, 2>(b)) << 16U) | group.info[kC];
        out.dab_frequency_khz = 16U * code;
    }
}

void RdsStationDecoder::transparent_data(const RdsRawGroup& group, RdsGroupReport& out) {
    // 5A: channel address in block B bits 12..16, four bytes in C and D; 5B:
    // two bytes in D (IEC 62106, 3.1.5.7).
    const std::size_t first = out.version_b ? kD : kC;
    for (std::size_t block = first; block <= kD; ++block) {
        if (!group.has(block)) {
            return;
        }
    }
    out.has_transparent = true;
    out.transparent_channel = rds_field<12, 5>(group.info[kB]);
    for (std::size_t block = first; block <= kD; ++block) {
        out.transparent_bytes[out.transparent_count++] = high_byte(group.info[block]);
        out.transparent_bytes[out.transparent_count++] = low_byte(group.info[block]);
    }
}

void RdsStationDecoder::in_house_data(const RdsRawGroup& group, RdsGroupReport& out) {
    // 6A: block B's last five bits, C and D; 6B: B's bits and D (IEC 62106, 3.1.5.8).
    const std::size_t first = out.version_b ? kD : kC;
    for (std::size_t block = first; block <= kD; ++block) {
        if (!group.has(block)) {
            return;
        }
    }
    out.has_in_house = true;
    out.in_house[out.in_house_count++] = static_cast<std::uint16_t>(rds_field<12, 5>(group.info[kB]));
    for (std::size_t block = first; block <= kD; ++block) {
        out.in_house[out.in_house_count++] = group.info[block];
    }
}

void RdsStationDecoder::programme_service(const RdsRawGroup& group, RdsGroupReport& out) {
    // Block B: TA (bit 12), music/speech (13), DI (14), segment address (15-16);
    // block D: PS characters 2·address and 2·address + 1 (IEC 62106, 3.1.5.1).
    const std::uint16_t b = group.info[kB];
    out.has_switches = true;
    out.ta = rds_field<12, 1>(b) != 0;
    out.music = rds_field<13, 1>(b) != 0;
    {
        // The DI bit of segment s is d(3 - s) (IEC 62106, 3.2.1.5).
        const auto bit = static_cast<std::uint8_t>(1U << (3U - rds_field<15, 2>(b)));
        di_.received = static_cast<std::uint8_t>(di_.received | bit);
        di_.flags = static_cast<std::uint8_t>(rds_field<14, 1>(b) != 0 ? (di_.flags | bit) : (di_.flags & ~bit));
        out.has_di = true;
        out.di = di_;
    }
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
        // 0A block C: two alternative-frequency codes, of a method A list
        // or of a method B one (every pair holding the tuned frequency).
        const unsigned first = high_byte(group.info[kC]);
        const unsigned second = low_byte(group.info[kC]);
        const bool completes_b = af_b_.add_pair(first, second);
        if (completes_b) {
            out.has_af_b = true;
            out.af_b = af_b_.list();
        }
        if (af_.add_pair(first, second) && !completes_b && !af_b_.plainly_b()) {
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
        // A message is reported once: when it completes, and again only
        // after a different one.
        const auto text = std::span(radiotext_.chars).first(end.length);
        const bool same = reported_length_ == end.length && std::equal(text.begin(), text.end(), reported_.begin());
        if (!same) {
            out.radiotext_new = true;
            std::copy(text.begin(), text.end(), reported_.begin());
            reported_length_ = end.length;
        }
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
    out.oda_message = group.has(kC) ? group.info[kC] : std::uint16_t{0};
    // Group 0A in a registration means the application uses no group of
    // its own; a fixed type cannot be taken over.
    if (!fixed_group(out.oda_group_type, out.oda_version_b)) {
        oda_aid_[oda_slot(out.oda_group_type, out.oda_version_b)] = out.oda_aid;
    }
    if (out.oda_aid == rds::kErtAid && group.has(kC)) {
        ert_utf8_ = rds_field<16, 1>(group.info[kC]) != 0;  // the character table: UTF-8, else UCS-2
    }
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
