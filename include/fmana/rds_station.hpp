// SPDX-License-Identifier: Apache-2.0
// fmana::rds — a station's RDS data decoded group by group.
//
// Provided by the fmana_core static library (link fmana::core from the
// installed package; it is not part of libfmana.so, whose interface is the C
// API of fmana.h, and a program links one or the other).
//
// StationDecoder takes one received group (fmana/rds_group.hpp) at a time
// and says what it carries, with the station's state carried from group to
// group (PS, RadioText, alternative frequencies, RT+ registration, PTYN). It
// knows nothing of the signal: the whole-recording decoder and a hex group
// log feed it alike. Characters are the bytes as sent (the RDS character set
// of IEC 62106, annex E); nothing is formatted.
#pragma once

#include <fmana/rds_group.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fmana::rds {

/// Characters of the programme service name and of the programme type name.
inline constexpr std::size_t kPsChars = 8;
/// The longest alternative-frequency list of method A (count codes 224..249).
inline constexpr std::size_t kMaxAlternatives = 25;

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

/// RadioText assembled by segment address (IEC 62106, 3.1.5.3: group 2A
/// carries four characters at 4·address, group 2B two at 2·address; a change
/// of the text A/B flag starts a new text; carriage return ends it).
struct RadioText {
    static constexpr std::size_t kMaxChars = 64;
    static constexpr std::uint8_t kEnd = 0x0D;  ///< carriage return: end of text

    std::array<std::uint8_t, kMaxChars> chars{};  ///< bytes as received (0x80..0xFF included)
    std::array<bool, kMaxChars> received{};
    bool started = false;
    bool ab_flag = false;
    bool version_b = false;

    void reset() { *this = RadioText{}; }
    /// Places one character of a group 2 of the given version and A/B flag;
    /// a flag or version that differs from the text's starts a new text.
    void place(std::size_t index, std::uint8_t character, bool group_ab_flag, bool group_version_b);
    /// Characters before the first received carriage return, or up to the
    /// last received character when none was received.
    [[nodiscard]] std::size_t length() const;
    /// True when every character up to length() was received.
    [[nodiscard]] bool complete() const;
};

/// A local date and time with its offset from UTC (group 4A, IEC 62106, 3.1.5.6).
struct Clock {
    int year = 0;
    int month = 0;  ///< 1..12
    int day = 0;    ///< 1..31
    int hour = 0;   ///< 0..23, local
    int minute = 0;
    int offset_minutes = 0;  ///< local time minus UTC
};

/// The application ID of RadioText Plus in an open data registration (group 3A).
inline constexpr std::uint16_t kRtPlusAid = 0x4BD7;

/// One RadioText Plus tag: a piece of the RadioText by content type.
struct RtPlusTag {
    unsigned content_type = 0;  ///< 0..63; 0 is the dummy class (no tag); names: fmana/rds_names.hpp
    std::size_t start = 0;      ///< first character in the RadioText, 0..63
    std::size_t length = 0;     ///< characters tagged: the length marker + 1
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
struct GroupReport {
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
    SegmentText<kPsChars> ps;
    bool ps_complete = false;  ///< all four segments received in order since segment 0

    bool has_af = false;  ///< a method A list completed with this group
    std::array<std::uint32_t, kMaxAlternatives> af_khz{};
    std::size_t af_count = 0;

    bool has_radiotext = false;  ///< 2A/2B: the RadioText as received so far
    RadioText radiotext;
    std::size_t radiotext_length = 0;  ///< characters before the carriage return (or all)
    /// Every character up to the end received: up to a carriage return, the
    /// whole capacity, or, for a text sent without a return, up to its last
    /// character once its first segment came round again.
    bool radiotext_complete = false;

    bool has_clock = false;  ///< 4A with a valid time
    Clock clock;

    bool has_oda = false;  ///< 3A: an open data application registered
    unsigned oda_group_type = 0;
    bool oda_version_b = false;
    std::uint16_t oda_aid = 0;

    bool has_rt_plus = false;  ///< the group type registered for RT+
    RtPlusReport rt_plus;

    bool has_ptyn = false;  ///< 10A: the programme type name as received so far
    SegmentText<kPsChars> ptyn;
};

/// The station's state across groups.
class StationDecoder {
public:
    StationDecoder();
    ~StationDecoder();
    StationDecoder(StationDecoder&&) noexcept;
    StationDecoder& operator=(StationDecoder&&) noexcept;
    StationDecoder(const StationDecoder&) = delete;
    StationDecoder& operator=(const StationDecoder&) = delete;

    /// Decodes one group; its fields use the state of the groups before.
    [[nodiscard]] GroupReport decode(const RawGroup& group);
    /// Forgets the station: the next group is decoded as the first.
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fmana::rds
