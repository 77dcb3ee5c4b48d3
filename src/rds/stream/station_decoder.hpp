// SPDX-License-Identifier: Apache-2.0
// The group decoder of the whole-recording RDS path: one received group in,
// its typed fields out, with the station's state carried from group to
// group (PS, RadioText, alternative frequencies, RT+ registration, PTYN).
// It knows nothing of the signal: the streaming decoder and a hex group log
// feed it alike. Characters are the bytes as sent (the RDS character set of
// IEC 62106, annex E); nothing is formatted.
#pragma once

#include "rds/code/af_list.hpp"
#include "rds/code/radiotext.hpp"
#include "rds/code/rds_clock.hpp"
#include "rds/code/rt_plus.hpp"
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

    SegmentText<kRdsPsChars> ps_;
    std::size_t ps_next_segment_ = 99;  // the segment that continues the pass in order
    AfListA af_;
    RadioText radiotext_;
    RadioText last_complete_radiotext_;
    std::size_t last_complete_length_ = 0;
    bool has_complete_radiotext_ = false;
    std::size_t rt_last_segment_ = 0;
    bool wrapped_ = false;  // the text came round to its first segment without a gap
    bool rt_plus_registered_ = false;
    unsigned rt_plus_group_type_ = 0;
    bool rt_plus_version_b_ = false;
    SegmentText<kRdsPsChars> ptyn_;
    bool ptyn_ab_flag_ = false;
};

}  // namespace fmana
