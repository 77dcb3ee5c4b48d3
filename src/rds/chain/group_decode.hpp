// SPDX-License-Identifier: Apache-2.0
// Group decoding: PI, call letters, country zone, group type and version,
// programme type and RadioText per group (IEC 62106, 3.1; RBDS: NRSC-4),
// and the RBDS E-block messages. Returns typed data; nothing is formatted.
#pragma once

#include "rds/code/call_letters.hpp"
#include "rds/code/radiotext.hpp"
#include "rds/code/rds_names.hpp"
#include "rds/code/rds_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmana {

struct GroupFields {
    bool has_pi = false;
    std::uint16_t pi = 0;
    CallLetters call;
    bool has_type = false;                    ///< block B decoded: the fields below are valid
    unsigned group_type = 0;                  ///< 0..15
    unsigned version = 0;                     ///< 0 for A, 1 for B
    unsigned pty = 0;                         ///< 0..31
    std::array<std::uint8_t, 4> radiotext{};  ///< characters 1..4 of this group's RadioText places
    std::array<bool, 4> radiotext_set{};
};

struct EMessage {
    std::array<char, 4> code{};      ///< header code: two header characters and two decimal digits
    std::size_t running_number = 0;  ///< E-message count after its header
    std::size_t header_block = 0;    ///< index (from 1) of its header block
    bool has_flags = false;          ///< its first data block was decoded
    bool service = false;            ///< "Service" (else "Test")
    bool traffic = false;            ///< "Traffic" (else "EWS")
    bool ascii = false;              ///< text in ASCII (else by translation table)
    unsigned value3 = 0;
    unsigned value7 = 0;
    static constexpr std::size_t kMaxText = kRdsEMessageTextChars;  ///< the text field's width
    std::array<std::uint8_t, kMaxText> text{};
    std::size_t text_length = 0;
};

struct DecodedGroups {
    std::size_t complete_groups = 0;  ///< D blocks, less one when the stream starts inside a group
    std::size_t all_groups = 0;       ///< D blocks, plus one for a trailing partial group
    std::size_t stored_groups = 0;    ///< groups in the table: at most 20
    std::array<GroupFields, kRdsMaxGroups> groups{};
    CountryZone zone = CountryZone::none;  ///< the last zone set by the rules of the walk
    int call_letter_count = 4;             ///< count of the last PI decoded
    RadioText radiotext;
    std::size_t e_message_count = 0;  ///< E positions that are multiples of 4, headers included
    std::size_t e_headers = 0;        ///< headers found (messages may be more than the table holds)
    std::size_t first_header_block = 0;
    std::size_t stored_messages = 0;
    std::array<EMessage, kRdsMaxEMessages> messages{};
};

/// Decodes the blocks of a synchronised stream. header: the two characters
/// that open an RBDS E message. Uncorrectable blocks give nothing but their
/// place in the group order.
[[nodiscard]] DecodedGroups rds_decode_groups(std::span<const RdsBlock> blocks, std::array<char, 2> header);

}  // namespace fmana
