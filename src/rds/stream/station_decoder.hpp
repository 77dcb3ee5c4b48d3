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

#include <array>
#include <cstddef>
#include <cstdint>

namespace fmana {

inline constexpr std::size_t kRdsPsChars = 8;

/// A text of fixed size received in segments (PS, PTYN).
template <std::size_t N>
struct SegmentText {
    std::array<std::uint8_t, N> chars{};
    std::array<bool, N> received{};

    [[nodiscard]] bool complete() const {
        for (const bool r : received) {
            if (!r) {
                return false;
            }
        }
        return true;
    }
};

struct RtPlusReport {
    bool item_toggle = false;
    bool item_running = false;
    std::size_t tag_count = 0;  ///< tags whose text lies in the RadioText (dummy tags left out)
    std::array<RtPlusTag, 2> tags{};
    /// The RadioText the tags point into (the last complete one).
    std::array<std::uint8_t, RadioText::kMaxChars> radiotext{};
    std::size_t radiotext_length = 0;
};

/// What one group says. Each has_ flag tells whether its fields are set.
struct RdsGroupReport {
    bool has_pi = false;
    std::uint16_t pi = 0;  ///< from block A, or from C' of a version B group whose A was lost

    bool has_type = false;  ///< block B received: the fields below it are set
    unsigned group_type = 0;
    bool version_b = false;
    bool tp = false;
    unsigned pty = 0;

    bool has_switches = false;  ///< 0A/0B: TA and music/speech
    bool ta = false;
    bool music = false;

    bool has_ps = false;  ///< 0A/0B: the PS as received since the last segment 0
    SegmentText<kRdsPsChars> ps;
    bool ps_complete = false;  ///< all four segments received in order since segment 0

    bool has_af = false;  ///< a method A list completed with this group
    std::array<std::uint32_t, kRdsMaxAlternatives> af_khz{};
    std::size_t af_count = 0;

    bool has_radiotext = false;  ///< 2A/2B: the RadioText as received so far
    RadioText radiotext;
    std::size_t radiotext_length = 0;  ///< characters before the carriage return (or all)
    /// Every character up to the end received: up to a carriage return, the
    /// whole capacity, or, for a text sent without a return, up to its last
    /// character once its first segment came round again.
    bool radiotext_complete = false;

    bool has_clock = false;  ///< 4A with a valid time
    RdsClock clock;

    bool has_oda = false;  ///< 3A: an open data application registered
    unsigned oda_group_type = 0;
    bool oda_version_b = false;
    std::uint16_t oda_aid = 0;

    bool has_rt_plus = false;  ///< the group type registered for RT+
    RtPlusReport rt_plus;

    bool has_ptyn = false;  ///< 10A: the programme type name as received so far
    SegmentText<kRdsPsChars> ptyn;
};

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
