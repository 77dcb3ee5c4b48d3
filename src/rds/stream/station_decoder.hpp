// SPDX-License-Identifier: Apache-2.0
// The group decoder of the whole-recording RDS path: one received group in,
// its typed fields out, with the station's state carried from group to
// group (PS, RadioText, alternative frequencies, open data registrations,
// PTYN, other networks, long PS, enhanced RadioText, traffic messages).
// It knows nothing of the signal: the streaming decoder and a hex group log
// feed it alike. Characters are the bytes as sent (the RDS character set of
// IEC 62106, annex E); nothing is formatted.
#pragma once

#include "rds/code/af_list.hpp"
#include "rds/code/other_network.hpp"
#include "rds/code/radiotext.hpp"
#include "rds/code/rds_clock.hpp"
#include "rds/code/rt_plus.hpp"
#include "rds/code/tmc_message.hpp"
#include "rds/stream/raw_group.hpp"

#include <fmana/rds_station.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

namespace fmana {

inline constexpr std::size_t kRdsPsChars = rds::kPsChars;

// The report types are public (fmana/rds_station.hpp); the decoder's parts
// use them under these names.
template <std::size_t N>
using SegmentText = rds::SegmentText<N>;
using RtPlusReport = rds::RtPlusReport;
using RdsGroupReport = rds::GroupReport;

/// The station's state across groups.
class RdsStationDecoder {
public:
    /// Decodes one group; its fields use the state of the groups before.
    RdsGroupReport decode(const RdsRawGroup& group);
    void reset() { *this = RdsStationDecoder{}; }

private:
    void programme_service(const RdsRawGroup& group, RdsGroupReport& out);
    void radiotext(const RdsRawGroup& group, RdsGroupReport& out);
    void open_data(const RdsRawGroup& group, RdsGroupReport& out);
    void rt_plus(const RdsRawGroup& group, RdsGroupReport& out) const;
    void ptyn(const RdsRawGroup& group, RdsGroupReport& out);
    void programme_item(const RdsRawGroup& group, RdsGroupReport& out) const;
    void long_ps(const RdsRawGroup& group, RdsGroupReport& out);
    void enhanced_radiotext(const RdsRawGroup& group, RdsGroupReport& out);
    static void dab_cross_reference(const RdsRawGroup& group, RdsGroupReport& out);
    static void transparent_data(const RdsRawGroup& group, RdsGroupReport& out);
    static void in_house_data(const RdsRawGroup& group, RdsGroupReport& out);
    [[nodiscard]] std::uint16_t registered_aid(unsigned group_type, bool version_b) const;

    SegmentText<kRdsPsChars> ps_;
    std::size_t ps_next_segment_ = 99;  // the segment that continues the pass in order
    AfListA af_;
    RadioText radiotext_;
    RadioText last_complete_radiotext_;
    std::size_t last_complete_length_ = 0;
    bool has_complete_radiotext_ = false;
    std::size_t rt_last_segment_ = 0;
    bool wrapped_ = false;  // the text came round to its first segment without a gap
    std::array<std::uint8_t, RadioText::kMaxChars> reported_{};  // the last message reported complete
    std::size_t reported_length_ = RadioText::kMaxChars + 1;     // none yet
    bool rt_plus_registered_ = false;
    unsigned rt_plus_group_type_ = 0;
    bool rt_plus_version_b_ = false;
    SegmentText<kRdsPsChars> ptyn_;
    bool ptyn_ab_flag_ = false;
    rds::DecoderIdentification di_;
    AfMethodB af_b_;
    std::array<std::uint16_t, 32> oda_aid_{};  // by group type × 2 + version: the application registered
    OtherNetworks other_networks_;
    std::array<std::uint8_t, rds::kLongPsBytes> long_ps_{};
    std::array<bool, rds::kLongPsBytes> long_ps_received_{};
    std::array<std::uint8_t, rds::kErtBytes> ert_{};
    std::array<bool, rds::kErtBytes> ert_received_{};
    bool ert_utf8_ = true;
    TmcDecoder tmc_;
};

}  // namespace fmana
