// SPDX-License-Identifier: Apache-2.0
// fmana::rds — a station's RDS data decoded group by group.
//
// Provided by the fmana_core static library (link fmana::core from the
// installed package; it is not part of libfmana.so, whose interface is the C
// API of fmana.h, and a program links one or the other).
//
// StationDecoder takes one received group (fmana/rds_group.hpp) at a time
// and says what it carries, with the station's state carried from group to
// group (PS, RadioText, alternative frequencies, open data registrations,
// PTYN, other networks, long PS, enhanced RadioText, traffic messages). It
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
/// Application IDs decoded besides RT+ (RDS Forum's register of ODA AIDs).
inline constexpr std::uint16_t kErtAid = 0x6552;      ///< enhanced RadioText
inline constexpr std::uint16_t kDabXrefAid = 0x0093;  ///< DAB cross-referencing
inline constexpr std::uint16_t kTmcAid = 0xCD46;      ///< RDS-TMC, ALERT-C
inline constexpr std::uint16_t kTmcTestAid = 0xCD47;  ///< RDS-TMC, ALERT-C (second AID)

/// Bytes of the long PS of group 15A: eight segments of four.
inline constexpr std::size_t kLongPsBytes = 32;
/// Bytes of enhanced RadioText: 32 segments of four.
inline constexpr std::size_t kErtBytes = 128;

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

/// Decoder identification (group 0A/0B, block B bit 14): one flag a group,
/// chosen by the segment address (IEC 62106, 3.2.1.5: address 0 carries d3,
/// 3 carries d0). Bit k of received and of flags stands for d_k.
struct DecoderIdentification {
    static constexpr std::uint8_t kStereo = 1U << 0U;          ///< d0: stereo (clear: mono)
    static constexpr std::uint8_t kArtificialHead = 1U << 1U;  ///< d1
    static constexpr std::uint8_t kCompressed = 1U << 2U;      ///< d2
    static constexpr std::uint8_t kDynamicPty = 1U << 3U;      ///< d3: PTY switched on air
    std::uint8_t received = 0;
    std::uint8_t flags = 0;
};

/// A method B list of alternative frequencies (IEC 62106, 3.2.1.6.3): for
/// one tuned frequency, the frequencies that carry the same programme and
/// those that carry a regional variant of it, kHz.
struct AfListB {
    std::uint32_t tuned_khz = 0;
    std::array<std::uint32_t, kMaxAlternatives> same_khz{};
    std::size_t same_count = 0;
    std::array<std::uint32_t, kMaxAlternatives> variant_khz{};
    std::size_t variant_count = 0;
};

/// Programme item number (block D of 1A/1B, IEC 62106, 3.1.5.2): the
/// scheduled start of the item. A day of 0 means no item number is in use.
struct ProgrammeItem {
    std::uint16_t code = 0;  ///< block D as sent
    bool valid = false;      ///< day 1..31, hour 0..23, minute 0..59
    int day = 0;
    int hour = 0;
    int minute = 0;
};

/// Slow labelling codes (block C of 1A): the linkage actuator, a variant
/// code and its 12 bits: variant 0 paging operator code (bits 8..11) and
/// extended country code (0..7), 1 TMC identification, 2 paging
/// identification, 3 language code (0..7), 6 broadcasters' use, 7
/// emergency warning identification.
struct SlowLabelling {
    bool linkage_actuator = false;
    unsigned variant = 0;
    unsigned data = 0;
};

/// One field of the free format of a multi-group traffic message
/// (ISO 14819-1: a 4-bit label and its value, of the label's width).
struct TmcField {
    unsigned label = 0;
    unsigned value = 0;
};

/// A traffic message of group 8A in the ALERT-C protocol (ISO 14819-1).
struct TmcReport {
    enum class Kind : std::uint8_t {
        single_group,  ///< a whole message
        first_group,   ///< the first group of a multi-group message
        later_group,   ///< a later group of one (its 28 free-format bits)
        tuning_info,   ///< system and tuning information (T bit set)
    };
    Kind kind = Kind::single_group;
    unsigned continuity_index = 0;  ///< multi-group messages: X0..X2 of block B
    unsigned duration = 0;          ///< single group: duration and persistence, 0..7
    unsigned tuning_variant = 0;    ///< tuning information: X0..X3
    bool diversion = false;         ///< single group: diversion advised
    bool direction_negative = false;
    unsigned extent = 0;          ///< 0..7 locations beyond the primary one
    unsigned event = 0;           ///< event code, 11 bits
    std::uint16_t location = 0;   ///< location code (block D)
    bool second_group = false;    ///< later group: the second of its message
    unsigned group_sequence = 0;  ///< later group: groups still to come
    std::uint32_t free_bits = 0;  ///< later group: its 28 free-format bits
    bool has_message = false;     ///< a multi-group message completed with this group
    unsigned message_event = 0;   ///< its first group's fields
    std::uint16_t message_location = 0;
    unsigned message_extent = 0;
    bool message_direction_negative = false;
    std::size_t field_count = 0;  ///< its free-format fields, in order
    std::array<TmcField, 28> fields{};
};

/// What a group 14A/14B says of another network (enhanced other networks,
/// IEC 62106, 3.1.5.19): its PI and TP, and the field of the variant sent.
struct OtherNetworkReport {
    std::uint16_t pi = 0;
    bool tp = false;
    bool version_b = false;
    unsigned variant = 0;  ///< 14A: block B bits 13..16
    bool has_ps = false;   ///< variants 0..3: its PS as received
    SegmentText<kPsChars> ps;
    bool has_af = false;  ///< variant 4: its method A list completed
    std::array<std::uint32_t, kMaxAlternatives> af_khz{};
    std::size_t af_count = 0;
    bool has_mapped = false;  ///< variants 5..9: a tuning frequency and the other network's there, kHz
    std::uint32_t tuning_khz = 0;
    std::uint32_t mapped_khz = 0;
    bool has_linkage = false;  ///< variant 12
    std::uint16_t linkage = 0;
    bool has_pty = false;  ///< variant 13: its PTY and TA
    unsigned pty = 0;
    bool has_ta = false;  ///< variant 13, or 14B
    bool ta = false;
    bool has_item = false;  ///< variant 14
    ProgrammeItem item;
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

    bool has_di = false;  ///< 0A/0B: the decoder identification as received so far
    DecoderIdentification di;

    bool has_af_b = false;  ///< a method B list completed with this group
    AfListB af_b;

    bool has_radiotext = false;  ///< 2A/2B: the RadioText as received so far
    RadioText radiotext;
    std::size_t radiotext_length = 0;  ///< characters before the carriage return (or all)
    /// Every character up to the end received: up to a carriage return, the
    /// whole capacity, or, for a text sent without a return, up to its last
    /// character once its first segment came round again.
    bool radiotext_complete = false;
    /// This group completed a message that differs from the last one
    /// completed: the group to report the message on, once.
    bool radiotext_new = false;

    bool has_clock = false;  ///< 4A with a valid time
    Clock clock;
    bool clock_invalid = false;  ///< 4A whose date or time is out of range (none sent, or a fault)

    bool has_item = false;  ///< 1A/1B: programme item number
    ProgrammeItem item;
    bool has_slow_labelling = false;  ///< 1A
    SlowLabelling slow_labelling;

    bool has_oda = false;  ///< 3A: an open data application registered
    unsigned oda_group_type = 0;
    bool oda_version_b = false;
    std::uint16_t oda_aid = 0;
    std::uint16_t oda_message = 0;  ///< block C: the application's own message

    bool has_rt_plus = false;  ///< the group type registered for RT+
    RtPlusReport rt_plus;

    bool has_ptyn = false;  ///< 10A: the programme type name as received so far
    SegmentText<kPsChars> ptyn;

    bool has_other_network = false;  ///< 14A/14B
    OtherNetworkReport other_network;

    bool has_long_ps = false;  ///< 15A: the long PS (UTF-8 bytes) as received so far
    std::array<std::uint8_t, kLongPsBytes> long_ps{};
    std::size_t long_ps_length = 0;  ///< bytes before the carriage return (or all received)
    bool long_ps_complete = false;   ///< every byte up to the end received

    bool has_ert = false;  ///< enhanced RadioText (its registered group) as received so far
    std::array<std::uint8_t, kErtBytes> ert{};
    std::size_t ert_length = 0;
    bool ert_complete = false;
    bool ert_utf8 = true;  ///< the registration's character table: UTF-8, else UCS-2

    bool has_dab = false;                 ///< DAB cross-reference (its registered group)
    bool dab_service = false;             ///< service table (E/S set), else an ensemble
    unsigned dab_mode = 0;                ///< ensemble: 0 unspecified, 1 mode I, 2 mode II or III, 3 mode IV
    std::uint32_t dab_frequency_khz = 0;  ///< ensemble: 16 kHz × the 18-bit code
    unsigned dab_variant = 0;             ///< service: variant of the information in block C
    std::uint16_t dab_info = 0;           ///< service: block C
    std::uint16_t dab_id = 0;             ///< block D: ensemble id or service id

    bool has_tmc = false;  ///< 8A, or the group registered for RDS-TMC
    TmcReport tmc;

    bool has_transparent = false;      ///< 5A/5B: transparent data channel
    unsigned transparent_channel = 0;  ///< address 0..31
    std::array<std::uint8_t, 4> transparent_bytes{};
    std::size_t transparent_count = 0;  ///< 4 in 5A, 2 in 5B

    bool has_in_house = false;                ///< 6A/6B: in-house data, meaning left to the broadcaster
    std::array<std::uint16_t, 3> in_house{};  ///< block B's 5 bits, then C (6A only) and D
    std::size_t in_house_count = 0;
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
